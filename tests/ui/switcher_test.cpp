#include "support/window_waits.h"
#include "ui/design/appearance.h"
#include "ui/design/switcher_model.h"
#include "ui/design/switchers.h"
#include "ui/design/theme_file.h"

#include "ui_test_support.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kavro {
namespace {

// `ink` drawn over the opaque `ground`.
QRgb blendedOver(const QColor& ink, const QColor& ground) {
    const float a = ink.alphaF();
    const auto mix = [a](float over, float under) { return over * a + under * (1.0F - a); };
    return QColor::fromRgbF(mix(ink.redF(), ground.redF()), mix(ink.greenF(), ground.greenF()),
                            mix(ink.blueF(), ground.blueF()))
        .rgb();
}

TEST(SwitcherModel, TagsOfTheSelectionTypeAloneCount) {
    SwitcherModel model(QVariant(1));
    // An untagged option, two ints, a double equal to 2 and a string.
    model.setTags({QVariant(), QVariant(1), QVariant(2), QVariant(2.0), QVariant(QStringLiteral("2"))});
    EXPECT_EQ(model.tagAt(0), std::nullopt);
    EXPECT_EQ(model.tagAt(2), QVariant(2));
    EXPECT_EQ(model.tagAt(3), std::nullopt);
    EXPECT_EQ(model.tagAt(4), std::nullopt);
    EXPECT_EQ(model.tagAt(5), std::nullopt); // past the end
    EXPECT_TRUE(model.isSelected(1));

    QSignalSpy changed(&model, &SwitcherModel::selectionChanged);
    for (int untagged : {0, 3, 4, 7})
        EXPECT_FALSE(model.activate(untagged));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(model.selection(), QVariant(1));

    EXPECT_TRUE(model.activate(2));
    EXPECT_EQ(model.selection(), QVariant(2));
    ASSERT_EQ(changed.count(), 1);
    EXPECT_TRUE(model.activate(2)); // already selected: no second announcement
    EXPECT_EQ(changed.count(), 1);

    model.setSelection(QVariant(QStringLiteral("1"))); // the wrong type is ignored
    EXPECT_EQ(model.selection(), QVariant(2));
}

TEST(SwitcherModel, EqualTagsAreSelectedTogetherAndAnUnknownValueSelectsNone) {
    SwitcherModel model(QVariant(7));
    model.setTags({QVariant(7), QVariant(8), QVariant(7)});
    EXPECT_TRUE(model.isSelected(0));
    EXPECT_FALSE(model.isSelected(1));
    EXPECT_TRUE(model.isSelected(2));
    model.setSelection(QVariant(9));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(model.isSelected(i));
    model.activate(1);
    EXPECT_TRUE(model.isSelected(1));
}

struct ShortcutCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    std::optional<int> index;
};

class SwitcherShortcutTable : public ::testing::TestWithParam<ShortcutCase> {};

TEST_P(SwitcherShortcutTable, CtrlAndTheCharactersFromOneOn) {
    const ShortcutCase& c = GetParam();
    EXPECT_EQ(switcherShortcutIndex(c.key, c.modifiers), c.index);
    if (c.index) { // and back: the option's own shortcut is that key
        EXPECT_EQ(switcherShortcutKey(*c.index), c.key);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwitcherShortcutTable,
    ::testing::Values(ShortcutCase{"CtrlOne", Qt::Key_1, Qt::ControlModifier, 0},
                      ShortcutCase{"CtrlNine", Qt::Key_9, Qt::ControlModifier, 8},
                      ShortcutCase{"KeypadDigit", Qt::Key_3, Qt::ControlModifier | Qt::KeypadModifier, 2},
                      ShortcutCase{"CtrlZero", Qt::Key_0, Qt::ControlModifier, std::nullopt},
                      // No cap at nine: the tenth and eleventh options take the characters after '9'.
                      ShortcutCase{"CtrlColonIsTheTenth", Qt::Key_Colon, Qt::ControlModifier, 9},
                      ShortcutCase{"CtrlSemicolonIsTheEleventh", Qt::Key_Semicolon, Qt::ControlModifier, 10},
                      ShortcutCase{"DigitAlone", Qt::Key_1, Qt::NoModifier, std::nullopt},
                      ShortcutCase{"CtrlShift", Qt::Key_1, Qt::ControlModifier | Qt::ShiftModifier,
                                   std::nullopt},
                      ShortcutCase{"AltDigit", Qt::Key_1, Qt::AltModifier, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SwitcherModel, TheSelectedOptionNeverStartsAHighlightButKeepsOne) {
    SwitcherModel model(QVariant(0));
    model.setTags({QVariant(0), QVariant(1)});
    model.setPointerOver(0, true);
    EXPECT_FALSE(model.isHighlighted(0));
    model.setPointerOver(1, true);
    EXPECT_TRUE(model.isHighlighted(1));
    model.activate(1); // clicked while highlighted: the highlight stays until the pointer leaves
    EXPECT_TRUE(model.isHighlighted(1));
    model.setPointerOver(1, false);
    EXPECT_FALSE(model.isHighlighted(1));
    model.setPointerOver(1, true);
    EXPECT_FALSE(model.isHighlighted(1));
}

TEST(SwitcherModel, TheBubbleLiesUnderTheSelectedLabelAndStaysWithoutAMatch) {
    SwitcherModel model(QVariant(5)); // no option carries 5
    model.setTags({QVariant(0), QVariant(1), QVariant()});
    QSignalSpy moved(&model, &SwitcherModel::bubbleFrameChanged);
    const QRectF first(4, 4, 40, 20);
    const QRectF second(48, 4, 70, 20);
    model.setLabelFrame(0, first);
    model.setLabelFrame(1, second);
    model.setLabelFrame(2, QRectF(122, 4, 30, 20));
    EXPECT_EQ(model.bubbleFrame(), std::nullopt);
    EXPECT_EQ(moved.count(), 0);

    model.setSelection(QVariant(1));
    EXPECT_EQ(model.bubbleFrame(), second);
    model.setLabelFrame(1, second.adjusted(0, 0, 10, 0)); // the label grew
    EXPECT_EQ(model.bubbleFrame(), second.adjusted(0, 0, 10, 0));
    model.setLabelFrame(0, first.translated(1, 0)); // another option moving does not move the bubble
    EXPECT_EQ(moved.count(), 2);

    // A value no option carries leaves the bubble under the option chosen before,
    // and that option's later moves no longer carry the bubble along.
    model.setSelection(QVariant(9));
    EXPECT_EQ(model.bubbleFrame(), second.adjusted(0, 0, 10, 0));
    model.setLabelFrame(1, second.translated(5, 0));
    EXPECT_EQ(model.bubbleFrame(), second.adjusted(0, 0, 10, 0));
    EXPECT_EQ(moved.count(), 2);
    model.setSelection(QVariant(0));
    EXPECT_EQ(model.bubbleFrame(), first.translated(1, 0));
    EXPECT_EQ(moved.count(), 3);

    // Beyond the code points: no shortcut.
    EXPECT_EQ(switcherShortcutKey(-1), std::nullopt);
    EXPECT_EQ(switcherShortcutKey(0xD800 - 49), std::nullopt);
    EXPECT_EQ(switcherShortcutKey(0x10FFFF - 49), 0x10FFFF);
    EXPECT_EQ(switcherShortcutKey(0x10FFFF - 48), std::nullopt);
}

ViewList labels(std::initializer_list<std::pair<QString, QVariant>> options) {
    ViewList list;
    for (const auto& [text, tag] : options) {
        auto label = std::make_unique<QLabel>(text);
        if (tag.isValid())
            switcherTag(*label, tag);
        list.append(std::move(label));
    }
    return list;
}

class SwitcherWidget : public ::testing::Test {
protected:
    void showActive(QWidget& switcher) {
        switcher.move(10, 10);
        window.resize(400, 80);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(kavro::test::waitForActive(&window));
        QCoreApplication::processEvents(); // the frame reports
    }

    test::ManualAnimationDriver driver;
    QWidget window;
};

TEST_F(SwitcherWidget, ClicksAndCtrlDigitsSelectOnlyInTheActiveWindow) {
    auto* switcher = new Switcher(QVariant(0),
                                  labels({{QStringLiteral("Today"), QVariant(0)},
                                          {QStringLiteral("Notes"), QVariant()},
                                          {QStringLiteral("Tasks"), QVariant(2)}}),
                                  &window);
    showActive(*switcher);
    QSignalSpy changed(switcher, &SegmentedSwitcher::selectionChanged);
    const auto bold = [&](int i) { return switcher->button(i).option().font().bold(); };
    EXPECT_TRUE(bold(0));
    EXPECT_FALSE(bold(2));
    EXPECT_EQ(switcher->button(2).accessibleName(), QStringLiteral("Tasks"));

    QTest::mouseClick(&switcher->button(2), Qt::LeftButton);
    EXPECT_EQ(switcher->selection(), QVariant(2));
    EXPECT_TRUE(bold(2));
    EXPECT_FALSE(bold(0));

    QTest::keyClick(&window, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(switcher->selection(), QVariant(0));
    QTest::keyClick(&window, Qt::Key_2, Qt::ControlModifier); // the untagged option keeps its number
    EXPECT_EQ(switcher->selection(), QVariant(0));
    QTest::keyClick(&window, Qt::Key_3, Qt::NoModifier);
    EXPECT_EQ(switcher->selection(), QVariant(0));
    QTest::keyClick(&window, Qt::Key_3, Qt::ControlModifier);
    EXPECT_EQ(switcher->selection(), QVariant(2));
    EXPECT_EQ(changed.count(), 3);

    // Another window active: the digits are that window's.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(kavro::test::waitForActive(&other));
    QTest::keyClick(&other, Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(switcher->selection(), QVariant(2));
}

TEST_F(SwitcherWidget, ElevenOptionsAnswerPastTheNineDigits) {
    ViewList options;
    for (int i = 0; i < 11; ++i) {
        auto label = std::make_unique<QLabel>(QString::number(i));
        switcherTag(*label, i);
        options.append(std::move(label));
    }
    auto* switcher = new Switcher(QVariant(0), std::move(options), &window);
    showActive(*switcher);
    const std::pair<Qt::Key, int> presses[] = {
        {Qt::Key_9, 8}, {Qt::Key_Colon, 9}, {Qt::Key_Semicolon, 10}, {Qt::Key_0, 10}, {Qt::Key_1, 0}};
    for (const auto& [key, selected] : presses) {
        QTest::keyClick(&window, key, Qt::ControlModifier);
        EXPECT_EQ(switcher->selection(), QVariant(selected)) << key;
    }
}

TEST_F(SwitcherWidget, HoverHighlightsOnlyUnselectedOptions) {
    auto* switcher = new Switcher(
        QVariant(0), labels({{QStringLiteral("A"), QVariant(0)}, {QStringLiteral("B"), QVariant(1)}}),
        &window);
    showActive(*switcher);
    for (int i : {0, 1}) {
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
        QCoreApplication::sendEvent(&switcher->button(i), &enter);
    }
    driver.play(600);
    EXPECT_EQ(switcher->button(0).highlightProgress(), 0.0);
    EXPECT_NEAR(switcher->button(1).highlightProgress(), 1.0, 1e-6);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&switcher->button(1), &leave);
    driver.play(600);
    EXPECT_NEAR(switcher->button(1).highlightProgress(), 0.0, 1e-6);
}

TEST_F(SwitcherWidget, TheBubbleSlidesUnderTheClickedOptionAndHidesWithoutOne) {
    auto* switcher = new BubbleSwitcher(QVariant(0),
                                        labels({{QStringLiteral("Summary"), QVariant(0)},
                                                {QStringLiteral("Transcript of the meeting"), QVariant(1)}}),
                                        &window);
    showActive(*switcher);
    const auto labelIn = [&](int i) {
        SwitcherButton& b = switcher->button(i);
        return b.labelRect().translated(b.pos());
    };
    ASSERT_TRUE(switcher->bubbleRect());
    EXPECT_EQ(*switcher->bubbleRect(), labelIn(0)); // placed at once on first display
    // The bubble covers the label with its padding but not the button's outer 4 points.
    EXPECT_EQ(switcher->bubbleRect()->height(), switcher->button(0).height() - 8);

    QTest::mouseClick(&switcher->button(1), Qt::LeftButton);
    QCoreApplication::processEvents();
    driver.advanceBy(100);
    const QRectF midway = *switcher->bubbleRect();
    EXPECT_GT(midway.x(), labelIn(0).x());
    EXPECT_LT(midway.x(), labelIn(1).x());
    driver.play(1500);
    const QRectF settled = *switcher->bubbleRect();
    EXPECT_NEAR(settled.x(), labelIn(1).x(), 0.01);
    EXPECT_NEAR(settled.width(), labelIn(1).width(), 0.01);

    switcher->setSelection(QVariant(4)); // no option carries 4: the bubble stays put
    driver.play(1500);
    EXPECT_NEAR(switcher->bubbleRect()->x(), labelIn(1).x(), 0.01);
    switcher->setSelection(QVariant(0));
    driver.play(1500);
    EXPECT_NEAR(switcher->bubbleRect()->x(), labelIn(0).x(), 0.01);
}

TEST_F(SwitcherWidget, RoundedSwitcherColoursItsLabelsBySelection) {
    auto* switcher =
        new RoundedSwitcher(QVariant(QStringLiteral("small")),
                            labels({{QStringLiteral("Small"), QVariant(QStringLiteral("small"))},
                                    {QStringLiteral("Large"), QVariant(QStringLiteral("large"))}}),
                            &window);
    showActive(*switcher);
    const auto textColor = [&](int i) {
        return switcher->button(i).option().palette().color(QPalette::WindowText);
    };
    EXPECT_EQ(textColor(0), QColor(Qt::black));
    // Secondary, yet strong enough to read 4.5:1 on the grey track.
    EXPECT_NEAR(textColor(1).alphaF(), 0.6, 0.01);
    QTest::mouseClick(&switcher->button(1), Qt::LeftButton);
    EXPECT_EQ(switcher->selection(), QVariant(QStringLiteral("large")));
    EXPECT_EQ(textColor(1), QColor(Qt::black));
    EXPECT_NE(textColor(0), QColor(Qt::black));
}

// A card's page switch lies on the card's ground, its theme's ice, in either
// palette; its labels and its bubble come from the same theme. Every theme a
// card can wear keeps its labels readable on the bare ground and on the bubble.
TEST(BubbleSwitcherLook, LabelsReadOnTheCardsGroundInEveryThemeAndPalette) {
    const SwitcherStyle style = BubbleSwitcher::defaultStyle();
    ASSERT_TRUE(style.labelColor && style.bubbleFill);
    const QPalette light = test::kLightDesktop.palette();
    const QPalette dark = test::kDarkDesktop.palette();
    std::vector<ThemeFile> themes{ThemeFactory::dashboard()};
    for (const ThemeFile& theme : ThemeFactory::selectableThemes())
        themes.push_back(theme);
    for (const QPalette& palette : {light, dark}) {
        for (const ThemeFile& theme : themes) {
            const QColor ground = theme.ice().resolve(palette);
            const QColor bubble =
                QColor::fromRgb(blendedOver(style.bubbleFill->resolve(theme, palette), ground));
            const QColor label = style.labelColor->resolve(theme, palette);
            EXPECT_GE(test::contrastRatio(label, ground), kTextContrast) << theme.id().toStdString();
            EXPECT_GE(test::contrastRatio(label, bubble), kTextContrast) << theme.id().toStdString();
        }
    }
}

} // namespace
} // namespace kavro
