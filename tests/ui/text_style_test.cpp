#include "ui/design/text_style.h"

#include "ui_test_support.h"

#include <QFontInfo>
#include <QWidget>

#include <gtest/gtest.h>

namespace kavro {
namespace {

TEST(TextSizes, PointSizeTable) {
    // Role by role: small, medium, large.
    const struct {
        TextStyle style;
        int sizes[3];
    } table[] = {
        {TextStyle::caption, {6, 10, 14}},  {TextStyle::body, {14, 16, 20}},
        {TextStyle::body2, {10, 14, 18}},   {TextStyle::body3, {8, 12, 16}},
        {TextStyle::header, {24, 32, 36}},  {TextStyle::header2, {20, 24, 28}},
        {TextStyle::header3, {16, 20, 24}}, {TextStyle::largeHeaderSize, {56, 64, 72}},
    };
    ASSERT_EQ(std::size(table), kAllTextStyles.size());
    for (const auto& row : table) {
        for (std::size_t i = 0; i < kAllTextSizes.size(); ++i) {
            const TextSize size = kAllTextSizes.at(i);
            EXPECT_EQ(pointSize(size, row.style), row.sizes[i])
                << static_cast<int>(row.style) << " at " << rawValue(size);
            // The pixel sizes of both faces are the table's points.
            EXPECT_EQ(textFont(row.style, size).pixelSize(), row.sizes[i]);
            EXPECT_EQ(titleFont(row.style, size).pixelSize(), row.sizes[i]);
        }
    }
}

TEST(TextSizes, RawValuesAndDisplayNames) {
    const struct {
        int rawValue;
        std::optional<TextSize> size;
    } cases[] = {
        {0, TextSize::small}, {1, TextSize::medium}, {2, TextSize::large},
        {3, std::nullopt},    {-1, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(textSizeFromRawValue(c.rawValue), c.size) << c.rawValue;
        if (c.size) {
            EXPECT_EQ(rawValue(*c.size), c.rawValue);
        }
    }
    QStringList names;
    for (TextSize size : kAllTextSizes)
        names.append(displayName(size));
    EXPECT_EQ(names,
              (QStringList{QStringLiteral("Small"), QStringLiteral("Medium"), QStringLiteral("Large")}));
}

TEST(TextFaces, DesignedNamesResolveToTheInstalledSubstitutes) {
    const QFont text = textFont(TextStyle::body, TextSize::small);
    EXPECT_EQ(text.family(), QString(kTextFaceFamily));
    EXPECT_EQ(QFontInfo(text).family(), QStringLiteral("Inter"));
    EXPECT_FALSE(QFontInfo(text).bold());

    const QFont title = titleFont(TextStyle::header, TextSize::large);
    EXPECT_EQ(title.family(), QString(kTitleFaceFamily));
    EXPECT_EQ(QFontInfo(title).family(), QStringLiteral("Noto Serif"));
    EXPECT_TRUE(QFontInfo(title).bold());
    EXPECT_EQ(QFontInfo(title).pixelSize(), 36);

    QWidget label;
    applyTitleTextStyle(label, TextStyle::header3, TextSize::medium);
    EXPECT_EQ(QFontInfo(label.font()).pixelSize(), 20);
    applyTextStyle(label, TextStyle::caption, TextSize::small);
    EXPECT_EQ(QFontInfo(label.font()).family(), QStringLiteral("Inter"));
    EXPECT_EQ(QFontInfo(label.font()).pixelSize(), 6);
}

TEST(TextSizeScope, SmallUnlessSetAndAnnouncedWhenChanged) {
    test::EventCountingWidget root(textSizeChangeEventType(), nullptr);
    auto* child = new test::EventCountingWidget(textSizeChangeEventType(), &root);
    auto* settings = new test::EventCountingWidget(textSizeChangeEventType(), &root);
    EXPECT_EQ(textSize(*child), TextSize::small);
    EXPECT_EQ(pointSize(textSize(*child), TextStyle::body), 14);

    setTextSize(*settings, TextSize::large);
    setTextSize(root, TextSize::medium);
    EXPECT_EQ(textSize(*child), TextSize::medium);
    EXPECT_EQ(textSize(*settings), TextSize::large);
    EXPECT_EQ(root.count(), 1);
    EXPECT_EQ(child->count(), 1);
    EXPECT_EQ(settings->count(), 1); // only its own change

    setTextSize(root, TextSize::medium);
    EXPECT_EQ(child->count(), 1);
    clearTextSize(root);
    EXPECT_EQ(textSize(*child), TextSize::small);
    EXPECT_EQ(child->count(), 2);
}

} // namespace
} // namespace kavro
