#include "foundation/key_code.h"

#include <gtest/gtest.h>

#include <set>

using namespace kavro;

namespace {

TEST(KeyCode, OneHundredNineteenDistinctCodes) {
    const auto codes = allKeyCodes();
    EXPECT_EQ(codes.size(), 119u);
    EXPECT_EQ(std::set<KeyCode>(codes.begin(), codes.end()).size(), 119u);
    EXPECT_EQ(Key::a, 0);
    EXPECT_EQ(Key::returnKey, 36);
    EXPECT_EQ(Key::leftArrow, 123);
    EXPECT_EQ(Key::jisKana, 104);
}

TEST(KeyCode, DisplayStrings) {
    const std::vector<std::pair<KeyCode, QString>> cases{
        {0, "A"}, {1, "S"}, {11, "B"}, {31, "O"}, {46, "M"},
        {29, "0"}, {82, "0"}, {18, "1"}, {83, "1"}, {22, "6"}, {88, "6"}, {25, "9"}, {92, "9"},
        {24, "="}, {81, "="}, {27, "-"}, {78, "-"}, {47, "."}, {65, "."},
        {30, "]"}, {33, "["}, {39, "'"}, {41, ";"}, {42, "\\"}, {43, ","}, {44, "/"}, {50, "`"},
        {67, QString(QChar(0x00D7))}, {69, "+"}, {71, ""},
        {36, QString(QChar(0x23CE))}, {76, QString(QChar(0x23CE))}, {48, QString(QChar(0x21E5))},
        {49, QString(QChar(0x2423))}, {51, QString(QChar(0x232B))}, {53, QString(QChar(0x238B))},
        {55, QString(QChar(0x2318))}, {54, QString(QChar(0x2318))},
        {56, QString(QChar(0x21E7))}, {60, QString(QChar(0x21E7))}, {57, QString(QChar(0x21EA))},
        {58, QString(QChar(0x2325))}, {61, QString(QChar(0x2325))},
        {59, QString(QChar(0x2303))}, {62, QString(QChar(0x2303))},
        {123, QString(QChar(0x2190))}, {124, QString(QChar(0x2192))}, {125, QString(QChar(0x2193))},
        {126, QString(QChar(0x2191))},
        {10, QString(QChar(0xFFFD))}, {52, QString(QChar(0xFFFD))}, {63, QString(QChar(0xFFFD))},
        {122, QString(QChar(0xFFFD))}, {200, QString(QChar(0xFFFD))},
    };
    for (const auto& [code, label] : cases)
        EXPECT_EQ(keyDisplayString(code), label) << "key code " << code;
}

TEST(KeyCode, Modifiers) {
    for (KeyCode code = 0; code < 130; ++code)
        EXPECT_EQ(isModifier(code), code >= 54 && code <= 63) << code;

    const std::vector<std::pair<KeyCode, std::optional<KeyCode>>> twins{
        {54, 55}, {60, 56}, {61, 58}, {62, 59}, {55, 55}, {56, 56}, {57, 57},
        {58, 58}, {59, 59}, {63, 63}, {0, std::nullopt}, {36, std::nullopt},
    };
    for (const auto& [code, twin] : twins)
        EXPECT_EQ(leftModifierKeyCode(code), twin) << code;
}

} // namespace
