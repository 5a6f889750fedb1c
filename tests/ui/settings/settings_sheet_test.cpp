#include "settings_test_fixture.h"

#include "foundation/settings_keys.h"
#include "support/window_waits.h"
#include "ui/design/styled_button.h"
#include "ui/design/switchers.h"
#include "ui/design/text_style.h"
#include "ui/settings/appearance_section.h"
#include "ui/settings/danger_section.h"
#include "ui/settings/settings_sheet.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace kavro {
namespace {

using Entry = SettingsEntry;

struct ColumnCase {
    const char* name;
    bool developerMode;
    double memoryGiB;
    std::vector<Entry> expected;
    bool languageModelFirst = false;
};

class SettingsColumnTest : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(SettingsColumnTest, ListsTheSectionsInOrder) {
    EXPECT_EQ(settingsEntries(GetParam().developerMode, GetParam().memoryGiB, GetParam().languageModelFirst),
              GetParam().expected);
}

// Where summaries come from (the language model) and what transcribes
// meetings are every user's to see and set; the local models stay in
// developer mode.
const std::vector<Entry> kNormal{Entry::title,         Entry::options, Entry::permissions,
                                 Entry::appearance,    Entry::privacy, Entry::languageModel,
                                 Entry::transcription, Entry::danger,  Entry::footer};
const std::vector<Entry> kDeveloperWithModels{Entry::title,         Entry::options, Entry::permissions,
                                              Entry::appearance,    Entry::privacy, Entry::languageModel,
                                              Entry::transcription, Entry::models,  Entry::developer,
                                              Entry::danger,        Entry::footer};
const std::vector<Entry> kDeveloperWithoutModels{
    Entry::title,         Entry::options,       Entry::permissions, Entry::appearance, Entry::privacy,
    Entry::languageModel, Entry::transcription, Entry::developer,   Entry::danger,     Entry::footer};
// A user without a model that can answer finds the language model right under
// the title; the rest keep their order.
const std::vector<Entry> kModelFirst{Entry::title,         Entry::languageModel, Entry::options,
                                     Entry::permissions,   Entry::appearance,    Entry::privacy,
                                     Entry::transcription, Entry::danger,        Entry::footer};
const std::vector<Entry> kDeveloperModelFirst{Entry::title,         Entry::languageModel, Entry::options,
                                              Entry::permissions,   Entry::appearance,    Entry::privacy,
                                              Entry::transcription, Entry::models,        Entry::developer,
                                              Entry::danger,        Entry::footer};

INSTANTIATE_TEST_SUITE_P(
    Modes, SettingsColumnTest,
    ::testing::Values(ColumnCase{"normal", false, 16.0, kNormal},
                      ColumnCase{"developer16GiB", true, 16.0, kDeveloperWithModels},
                      ColumnCase{"developer8GiB", true, 8.0, kDeveloperWithoutModels},
                      ColumnCase{"developerExactly10GiB", true, 10.0, kDeveloperWithModels},
                      ColumnCase{"developerJustUnder10GiB", true, 9.99, kDeveloperWithoutModels},
                      ColumnCase{"modelFirst", false, 16.0, kModelFirst, true},
                      ColumnCase{"developerModelFirst", true, 16.0, kDeveloperModelFirst, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The sheet over a plain window, as the dashboard will show it.
class SettingsSheetTest : public test::TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        fixture = std::make_unique<test::SettingsFixture>(homePath());
        window = std::make_unique<QWidget>();
        window->resize(1200, 900);
        sheet = new SettingsContainer(fixture->environment(), window.get());
        window->show();
        window->activateWindow();
        ASSERT_TRUE(kavro::test::waitForActive(window.get()));
    }

    void TearDown() override {
        window.reset();
        fixture.reset();
        TempHomeTest::TearDown();
    }

    [[nodiscard]] DangerSection& danger() const {
        return static_cast<DangerSection&>(*sheet->section(Entry::danger));
    }

    std::unique_ptr<test::SettingsFixture> fixture;
    std::unique_ptr<QWidget> window;
    SettingsContainer* sheet = nullptr;
};

TEST_F(SettingsSheetTest, OpensInNormalModeAndTheShortcutTogglesDeveloperMode) {
    // No permissions section is given in this environment.
    const std::vector<Entry> normal{Entry::title,         Entry::options, Entry::appearance, Entry::privacy,
                                    Entry::languageModel, Entry::danger,  Entry::footer};
    EXPECT_EQ(sheet->shownEntries(), normal);
    EXPECT_FALSE(danger().showsDeveloperPart());

    QTest::keyClick(window.get(), Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(sheet->developerMode());
    // No model manager in this environment: the developer settings alone.
    const std::vector<Entry> developer{Entry::title,   Entry::options,       Entry::appearance,
                                       Entry::privacy, Entry::languageModel, Entry::developer,
                                       Entry::danger,  Entry::footer};
    EXPECT_EQ(sheet->shownEntries(), developer);
    EXPECT_TRUE(danger().showsDeveloperPart());

    QTest::keyClick(window.get(), Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(sheet->developerMode());
    EXPECT_EQ(sheet->shownEntries(), normal);
    EXPECT_FALSE(danger().showsDeveloperPart());
}

// Kavro runs on a Linux desktop: no text of the sheet, shown or announced,
// speaks of another platform's menu bar, dock or screen recording, nor
// promises on-device processing while the hosted model writes (the default).
TEST_F(SettingsSheetTest, EveryTextIsTrueOnThisDesktop) {
    fixture->defaults->setOpenAIMode(true);
    SettingsContainer shown(fixture->environment(), window.get());
    shown.show();
    QStringList texts;
    for (const QLabel* label : shown.findChildren<QLabel*>())
        texts.append(label->text());
    for (const QWidget* widget : shown.findChildren<QWidget*>())
        texts.append(widget->accessibleName() + u' ' + widget->accessibleDescription());
    ASSERT_GT(texts.size(), 20);
    for (const QString& text : texts) {
        for (const char* foreign : {"menu bar", "dock", "record your screen", "entirely on your device"})
            EXPECT_FALSE(text.contains(QLatin1String(foreign), Qt::CaseInsensitive)) << text.toStdString();
    }
}

TEST_F(SettingsSheetTest, ANewSheetStartsInNormalMode) {
    sheet->setDeveloperMode(true);
    delete sheet;
    sheet = new SettingsContainer(fixture->environment(), window.get());
    EXPECT_FALSE(sheet->developerMode());
    EXPECT_EQ(sheet->section(Entry::developer), nullptr);
}

TEST_F(SettingsSheetTest, EscapeTheCloseButtonAndTheBackdropCloseItButAClickInsideDoesNot) {
    QSignalSpy dismissed(sheet, &SettingsContainer::dismissRequested);
    QTest::mouseClick(&sheet->sheet(), Qt::LeftButton, {}, QPoint(400, 300));
    QTest::mouseClick(&sheet->scrollContent(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(dismissed.count(), 0);

    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_EQ(dismissed.count(), 1);
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(dismissed.count(), 2);
    sheet->closeButton().click();
    EXPECT_EQ(dismissed.count(), 3);
}

TEST_F(SettingsSheetTest, TheSheetIsAtMost800By600AndCentred) {
    EXPECT_EQ(sheet->geometry(), window->rect());
    EXPECT_EQ(sheet->sheet().geometry(), QRect(200, 150, 800, 600));

    window->resize(640, 480);
    QApplication::processEvents();
    EXPECT_EQ(sheet->geometry(), window->rect());
    EXPECT_EQ(sheet->sheet().geometry(), QRect(0, 0, 640, 480));
}

// The sheet from the keyboard, opened over a window whose settings button
// had the focus, as the dashboard opens it: it takes the focus, Tab and
// Shift+Tab stay inside while it shows, and closing gives the focus back.
class SettingsSheetKeyboardTest : public test::TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        fixture = std::make_unique<test::SettingsFixture>(homePath());
        window = std::make_unique<QWidget>();
        window->resize(1200, 700);
        settingsButton = new QPushButton(QStringLiteral("Settings"), window.get());
        // The window's texts are at the size chosen and follow it, as the dashboard's do.
        setTextSize(*window, fixture->appearance->textSize());
        QObject::connect(fixture->appearance.get(), &AppearanceManager::textSizeChanged, window.get(),
                         [this](TextSize size) { setTextSize(*window, size); });
        window->show();
        window->activateWindow();
        ASSERT_TRUE(kavro::test::waitForActive(window.get()));
        settingsButton->setFocus(Qt::TabFocusReason);
        sheet = new SettingsContainer(fixture->environment(), window.get());
        // Whoever showed it removes it when it asks to close.
        QObject::connect(sheet, &SettingsContainer::dismissRequested, sheet, [this] {
            sheet->hide();
            sheet->deleteLater();
        });
        sheet->show();
    }

    void TearDown() override {
        window.reset();
        fixture.reset();
        TempHomeTest::TearDown();
    }

    static QWidget* focused() { return QApplication::focusWidget(); }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(focused() != nullptr ? focused() : window.get(), key, modifiers);
    }
    [[nodiscard]] bool insideSheet(const QWidget* widget) const {
        return widget != nullptr && (widget == sheet || sheet->isAncestorOf(widget));
    }
    // Whether `widget` shows whole in the part of the column on screen.
    [[nodiscard]] static bool showsInItsScrollArea(const QWidget& widget) {
        for (const QWidget* up = widget.parentWidget(); up != nullptr; up = up->parentWidget()) {
            if (const auto* area = qobject_cast<const QScrollArea*>(up)) {
                const QRect place(widget.mapTo(area->viewport(), QPoint(0, 0)), widget.size());
                return area->viewport()->rect().contains(place);
            }
        }
        return true;
    }

    std::unique_ptr<test::SettingsFixture> fixture;
    std::unique_ptr<QWidget> window;
    QPushButton* settingsButton = nullptr;
    SettingsContainer* sheet = nullptr;
};

TEST_F(SettingsSheetKeyboardTest, TheSheetHoldsTheFocusWhileItShowsAndGivesItBack) {
    EXPECT_TRUE(insideSheet(focused())) << "it takes the focus as it opens";
    std::set<const QWidget*> visited;
    for (int i = 0; i < 80; ++i) {
        press(i < 40 ? Qt::Key_Tab : Qt::Key_Backtab, i < 40 ? Qt::NoModifier : Qt::ShiftModifier);
        ASSERT_TRUE(insideSheet(focused())) << "Tab " << i << " left the sheet";
        visited.insert(focused());
    }
    EXPECT_GT(visited.size(), 5U) << "Tab goes round the sheet's controls";
    EXPECT_TRUE(visited.contains(&sheet->closeButton()));

    // Once round from the close button, Tab goes down the column as it is laid out.
    sheet->closeButton().setFocus(Qt::TabFocusReason);
    int lastTop = -1;
    for (int i = 0; i < 60; ++i) {
        press(Qt::Key_Tab);
        if (focused() == &sheet->closeButton())
            break;
        const int top = focused()->mapTo(&sheet->scrollContent(), QPoint(0, 0)).y();
        EXPECT_GE(top, lastTop) << focused()->metaObject()->className() << " "
                                << focused()->accessibleName().toStdString()
                                << " comes after a control below it";
        lastTop = top;
    }

    press(Qt::Key_Escape);
    test::waitUntil([&] { return focused() == settingsButton; });
}

// A text size chosen from the keyboard keeps the focus on its option in the
// sheet; the next Shift+Tab lands on the control before it, in view.
TEST_F(SettingsSheetKeyboardTest, ATextSizeChosenFromTheKeyboardKeepsTheFocusInTheSheet) {
    auto& appearance = static_cast<AppearanceSection&>(*sheet->section(Entry::appearance));
    const auto isLarge = [&] {
        const auto* option = qobject_cast<const SwitcherButton*>(focused());
        return option != nullptr && appearance.isAncestorOf(option) &&
               &appearance.switcher().button(2) == option;
    };
    for (int i = 0; i < 40 && !isLarge(); ++i)
        press(Qt::Key_Tab);
    ASSERT_TRUE(isLarge()) << "Tab reaches the large text size";
    press(Qt::Key_Space);
    ASSERT_EQ(fixture->appearance->textSize(), TextSize::large);
    QCoreApplication::processEvents();
    EXPECT_TRUE(isLarge()) << "the focus stays on the size chosen";

    press(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_TRUE(insideSheet(focused()));
    EXPECT_TRUE(appearance.isAncestorOf(focused())) << "the option before it";
    test::waitUntil([&] { return showsInItsScrollArea(*focused()); });
    for (int i = 0; i < 12; ++i) {
        press(Qt::Key_Backtab, Qt::ShiftModifier);
        ASSERT_TRUE(insideSheet(focused()));
        test::waitUntil([&] { return showsInItsScrollArea(*focused()); });
    }
}

} // namespace
} // namespace kavro
