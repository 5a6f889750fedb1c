#include "settings_test_fixture.h"

#include "foundation/settings_keys.h"
#include "ui/design/styled_button.h"
#include "ui/settings/danger_section.h"
#include "ui/settings/settings_sheet.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kavro {
namespace {

using Entry = SettingsEntry;

struct ColumnCase {
    const char* name;
    bool developerMode;
    double memoryGiB;
    std::vector<Entry> expected;
};

class SettingsColumnTest : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(SettingsColumnTest, ListsTheSectionsInOrder) {
    EXPECT_EQ(settingsEntries(GetParam().developerMode, GetParam().memoryGiB), GetParam().expected);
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

INSTANTIATE_TEST_SUITE_P(
    Modes, SettingsColumnTest,
    ::testing::Values(ColumnCase{"normal", false, 16.0, kNormal},
                      ColumnCase{"developer16GiB", true, 16.0, kDeveloperWithModels},
                      ColumnCase{"developer8GiB", true, 8.0, kDeveloperWithoutModels},
                      ColumnCase{"developerExactly10GiB", true, 10.0, kDeveloperWithModels},
                      ColumnCase{"developerJustUnder10GiB", true, 9.99, kDeveloperWithoutModels}),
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
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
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

} // namespace
} // namespace kavro
