#include "foundation/key_code.h"

#include <array>

namespace kavro {

namespace {

constexpr std::array<KeyCode, 119> kAllKeyCodes{
    Key::a, Key::s, Key::d, Key::f, Key::h, Key::g, Key::z, Key::x, Key::c, Key::v, Key::isoSection, Key::b, Key::q,
    Key::w, Key::e, Key::r, Key::y, Key::t, Key::digit1, Key::digit2, Key::digit3, Key::digit4, Key::digit6,
    Key::digit5, Key::equal, Key::digit9, Key::digit7, Key::minus, Key::digit8, Key::digit0, Key::rightBracket,
    Key::o, Key::u, Key::leftBracket, Key::i, Key::p, Key::returnKey, Key::l, Key::j, Key::quote, Key::k,
    Key::semicolon, Key::backslash, Key::comma, Key::slash, Key::n, Key::m, Key::period, Key::tab, Key::space,
    Key::grave, Key::deleteKey, Key::escape, Key::rightCommand, Key::command, Key::shift, Key::capsLock,
    Key::option, Key::control, Key::rightShift, Key::rightOption, Key::rightControl, Key::function, Key::f17,
    Key::keypadDecimal, Key::keypadMultiply, Key::keypadPlus, Key::keypadClear, Key::volumeUp, Key::volumeDown,
    Key::mute, Key::keypadDivide, Key::keypadEnter, Key::keypadMinus, Key::f18, Key::f19, Key::keypadEquals,
    Key::keypad0, Key::keypad1, Key::keypad2, Key::keypad3, Key::keypad4, Key::keypad5, Key::keypad6, Key::keypad7,
    Key::f20, Key::keypad8, Key::keypad9, Key::jisYen, Key::jisUnderscore, Key::jisKeypadComma, Key::f5, Key::f6,
    Key::f7, Key::f3, Key::f8, Key::f9, Key::jisEisu, Key::f11, Key::jisKana, Key::f13, Key::f16, Key::f14,
    Key::f10, Key::f12, Key::f15, Key::help, Key::home, Key::pageUp, Key::forwardDelete, Key::f4, Key::end, Key::f2,
    Key::pageDown, Key::f1, Key::leftArrow, Key::rightArrow, Key::downArrow, Key::upArrow,
};

} // namespace

std::span<const KeyCode> allKeyCodes() {
    return kAllKeyCodes;
}

std::optional<KeyCode> leftModifierKeyCode(KeyCode code) {
    switch (code) {
    case Key::rightCommand:
        return Key::command;
    case Key::rightShift:
        return Key::shift;
    case Key::rightOption:
        return Key::option;
    case Key::rightControl:
        return Key::control;
    case Key::command:
    case Key::shift:
    case Key::capsLock:
    case Key::option:
    case Key::control:
    case Key::function:
        return code;
    default:
        return std::nullopt;
    }
}

QString keyDisplayString(KeyCode code) {
    switch (code) {
    case Key::a: return QStringLiteral("A");
    case Key::s: return QStringLiteral("S");
    case Key::d: return QStringLiteral("D");
    case Key::f: return QStringLiteral("F");
    case Key::h: return QStringLiteral("H");
    case Key::g: return QStringLiteral("G");
    case Key::z: return QStringLiteral("Z");
    case Key::x: return QStringLiteral("X");
    case Key::c: return QStringLiteral("C");
    case Key::v: return QStringLiteral("V");
    case Key::b: return QStringLiteral("B");
    case Key::q: return QStringLiteral("Q");
    case Key::w: return QStringLiteral("W");
    case Key::e: return QStringLiteral("E");
    case Key::r: return QStringLiteral("R");
    case Key::y: return QStringLiteral("Y");
    case Key::t: return QStringLiteral("T");
    case Key::o: return QStringLiteral("O");
    case Key::u: return QStringLiteral("U");
    case Key::i: return QStringLiteral("I");
    case Key::p: return QStringLiteral("P");
    case Key::l: return QStringLiteral("L");
    case Key::j: return QStringLiteral("J");
    case Key::k: return QStringLiteral("K");
    case Key::n: return QStringLiteral("N");
    case Key::m: return QStringLiteral("M");
    case Key::digit0: case Key::keypad0: return QStringLiteral("0");
    case Key::digit1: case Key::keypad1: return QStringLiteral("1");
    case Key::digit2: case Key::keypad2: return QStringLiteral("2");
    case Key::digit3: case Key::keypad3: return QStringLiteral("3");
    case Key::digit4: case Key::keypad4: return QStringLiteral("4");
    case Key::digit5: case Key::keypad5: return QStringLiteral("5");
    case Key::digit6: case Key::keypad6: return QStringLiteral("6");
    case Key::digit7: case Key::keypad7: return QStringLiteral("7");
    case Key::digit8: case Key::keypad8: return QStringLiteral("8");
    case Key::digit9: case Key::keypad9: return QStringLiteral("9");
    case Key::equal: case Key::keypadEquals: return QStringLiteral("=");
    case Key::minus: case Key::keypadMinus: return QStringLiteral("-");
    case Key::period: case Key::keypadDecimal: return QStringLiteral(".");
    case Key::rightBracket: return QStringLiteral("]");
    case Key::leftBracket: return QStringLiteral("[");
    case Key::quote: return QStringLiteral("'");
    case Key::semicolon: return QStringLiteral(";");
    case Key::backslash: return QStringLiteral("\\");
    case Key::comma: return QStringLiteral(",");
    case Key::slash: return QStringLiteral("/");
    case Key::grave: return QStringLiteral("`");
    case Key::keypadMultiply: return QStringLiteral("\u00D7");
    case Key::keypadPlus: return QStringLiteral("+");
    case Key::keypadClear: return QString();
    case Key::returnKey: case Key::keypadEnter: return QStringLiteral("\u23CE");
    case Key::tab: return QStringLiteral("\u21E5");
    case Key::space: return QStringLiteral("\u2423");
    case Key::deleteKey: return QStringLiteral("\u232B");
    case Key::escape: return QStringLiteral("\u238B");
    case Key::command: case Key::rightCommand: return QStringLiteral("\u2318");
    case Key::shift: case Key::rightShift: return QStringLiteral("\u21E7");
    case Key::capsLock: return QStringLiteral("\u21EA");
    case Key::option: case Key::rightOption: return QStringLiteral("\u2325");
    case Key::control: case Key::rightControl: return QStringLiteral("\u2303");
    case Key::leftArrow: return QStringLiteral("\u2190");
    case Key::rightArrow: return QStringLiteral("\u2192");
    case Key::downArrow: return QStringLiteral("\u2193");
    case Key::upArrow: return QStringLiteral("\u2191");
    default: return QStringLiteral("\uFFFD");
    }
}

} // namespace kavro
