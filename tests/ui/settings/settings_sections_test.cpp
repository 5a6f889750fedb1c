#include "settings_test_fixture.h"

#include "foundation/settings_keys.h"
#include "support/window_waits.h"
#include "ui/design/checkboxes.h"
#include "ui/design/styled_button.h"
#include "ui/design/switchers.h"
#include "ui/settings/appearance_section.h"
#include "ui/settings/developer_settings.h"
#include "ui/settings/options_section.h"
#include "ui/settings/privacy_section.h"
#include "ui/ui_test_support.h"

#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kavro {
namespace {

class SettingsSectionsTest : public test::TempHomeTest {
protected:
    void SetUp() override {
        TempHomeTest::SetUp();
        fixture = std::make_unique<test::SettingsFixture>(homePath());
    }
    void TearDown() override {
        fixture.reset();
        TempHomeTest::TearDown();
    }

    // Shows `section` in a window `width` points wide.
    template <typename Section>
    Section* show(std::unique_ptr<Section> section, int width = 736) {
        Section* shown = section.get();
        window = std::move(section);
        window->resize(width, window->sizeHint().height());
        window->show();
        EXPECT_TRUE(kavro::test::waitForExposed(window.get()));
        return shown;
    }

    std::unique_ptr<test::SettingsFixture> fixture;
    std::unique_ptr<QWidget> window;
};

TEST_F(SettingsSectionsTest, OptionsShowWhatTheApplicationReadsAndWriteOnlyOnAClick) {
    test::PostedNotifications posted(fixture->notifications);
    auto* options = show(std::make_unique<OptionsSection>(*fixture->defaults, fixture->notifications));
    // The registered default, and an unset meeting option shown as off, as
    // the meetings engine reads it (it asks before it records).
    EXPECT_TRUE(options->menuBarCheckbox().isSelected());
    EXPECT_FALSE(options->automaticRecordingCheckbox().isSelected());
    EXPECT_FALSE(fixture->defaults->enabledAutomaticMeetingRecordings());
    EXPECT_FALSE(fixture->defaults->contains(SettingsKey::menubarExtra));
    EXPECT_FALSE(fixture->defaults->contains(EngineKey::enabledAutomaticMeetingRecordings));

    QTest::mouseClick(&options->menuBarCheckbox(), Qt::LeftButton);
    EXPECT_EQ(fixture->defaults->value(SettingsKey::menubarExtra), QVariant(false));
    EXPECT_EQ(posted.count(QString::fromLatin1(AppNotificationName::updatedMenuBarExtra)), 1);
    QTest::mouseClick(&options->menuBarCheckbox(), Qt::LeftButton);
    EXPECT_EQ(fixture->defaults->value(SettingsKey::menubarExtra), QVariant(true));
    EXPECT_EQ(posted.count(QString::fromLatin1(AppNotificationName::updatedMenuBarExtra)), 2);

    // The first click stores on, as the box showed off; the second off.
    QTest::mouseClick(&options->automaticRecordingCheckbox(), Qt::LeftButton);
    EXPECT_EQ(fixture->defaults->value(EngineKey::enabledAutomaticMeetingRecordings), QVariant(true));
    EXPECT_TRUE(options->automaticRecordingCheckbox().isSelected());
    QTest::mouseClick(&options->automaticRecordingCheckbox(), Qt::LeftButton);
    EXPECT_EQ(fixture->defaults->value(EngineKey::enabledAutomaticMeetingRecordings), QVariant(false));
    EXPECT_EQ(posted.count(QString::fromLatin1(AppNotificationName::updatedMenuBarExtra)), 2);

    // A change made elsewhere shows at once.
    fixture->defaults->setEnabledAutomaticMeetingRecordings(true);
    EXPECT_TRUE(options->automaticRecordingCheckbox().isSelected());
}

TEST_F(SettingsSectionsTest, AppearanceShowsTheSizeInForceAndStoresEveryClick) {
    auto* appearance =
        show(std::make_unique<AppearanceSection>(*fixture->appearance, test::makePreviewStandIn));
    // Nothing stored: the switcher and its preview show the size every window
    // uses (one default, the appearance manager's), not a fallback of their own.
    EXPECT_EQ(fixture->appearance->textSize(), TextSize::medium);
    EXPECT_EQ(appearance->switcher().selection().value<TextSize>(), TextSize::medium);
    ASSERT_NE(appearance->previewFrame(), nullptr);
    EXPECT_EQ(textSize(*appearance->previewFrame()), TextSize::medium);
    EXPECT_FALSE(fixture->defaults->contains(ViewKey::textSize));

    // The selected size, clicked, is stored too, and brings the windows along.
    appearance->switcher().button(0).click();
    EXPECT_EQ(fixture->defaults->value(ViewKey::textSize), QVariant(0));
    EXPECT_EQ(fixture->appearance->textSize(), TextSize::small);
    appearance->switcher().button(1).click();
    EXPECT_EQ(fixture->defaults->value(ViewKey::textSize), QVariant(1));

    appearance->switcher().button(2).click();
    EXPECT_EQ(fixture->defaults->value(ViewKey::textSize), QVariant(2));
    EXPECT_EQ(fixture->appearance->textSize(), TextSize::large);
    EXPECT_EQ(textSize(*appearance->previewFrame()), TextSize::large);
    // The preview is a picture: no pointer reaches it.
    EXPECT_TRUE(appearance->previewFrame()->testAttribute(Qt::WA_TransparentForMouseEvents));

    fixture->appearance->setTextSize(TextSize::small);
    EXPECT_EQ(appearance->switcher().selection().value<TextSize>(), TextSize::small);
    EXPECT_EQ(textSize(*appearance->previewFrame()), TextSize::small);
}

TEST_F(SettingsSectionsTest, PrivacyCardsStandSideBySideOnlyWhenBothFitAndLinksOpen) {
    auto* privacy = show(std::make_unique<PrivacySection>(fixture->opener, true), 736);
    EXPECT_TRUE(privacy->cardsSideBySide());
    EXPECT_GE(privacy->localCard().height(), PrivacySection::kCardHeight);
    EXPECT_GE(privacy->cloudCard().x() - privacy->localCard().geometry().right() - 1,
              PrivacySection::kCardGap);

    privacy->resize(300, privacy->height());
    QApplication::processEvents();
    EXPECT_FALSE(privacy->cardsSideBySide());
    EXPECT_GE(privacy->cloudCard().height(), PrivacySection::kCardHeight);

    emit privacy->paragraph().linkActivated(PrivacySection::privacyPolicyURL().toString());
    emit privacy->paragraph().linkActivated(PrivacySection::supportMailURL().toString());
    ASSERT_EQ(fixture->opener.opened.size(), 2);
    EXPECT_EQ(fixture->opener.opened[0].path(), QStringLiteral("/privacy"));
    EXPECT_EQ(fixture->opener.opened[1].scheme(), QStringLiteral("mailto"));
    EXPECT_TRUE(privacy->paragraph().text().contains(QStringLiteral("Privacy Policy")));
}

// "Processed entirely on your device" is a promise: it is made only while
// every summary and answer is written by a local model, and withdrawn as soon
// as a setting sends texts to the hosted service.
TEST_F(SettingsSectionsTest, ThePrivacyParagraphPromisesOnDeviceProcessingOnlyWhileItHolds) {
    const QString promise = QStringLiteral("processed entirely on your device");
    UserDefaults& defaults = *fixture->defaults;
    defaults.setOpenAIMode(true);
    defaults.setCurrentModel(7);
    defaults.setValue(SettingsKey::onDeviceProcessing, true);
    auto* privacy = show(std::make_unique<PrivacySection>(fixture->opener, true));
    privacy->followProcessing(defaults, fixture->system);
    const auto promised = [&] { return privacy->paragraph().text().contains(promise); };
    EXPECT_FALSE(promised()) << "hosted mode";
    EXPECT_TRUE(privacy->paragraph().text().contains(QStringLiteral("hosted model service")));

    defaults.setOpenAIMode(false);
    EXPECT_TRUE(promised()) << "a local model writes everything";
    EXPECT_TRUE(privacy->claimsOnDeviceProcessing());
    defaults.setValue(SettingsKey::onDeviceProcessing, false);
    EXPECT_FALSE(promised()) << "long texts go to the hosted model";
    defaults.setValue(SettingsKey::onDeviceProcessing, true);
    defaults.setCurrentModel(-1);
    EXPECT_FALSE(promised()) << "no local model selected";
    defaults.setCurrentModel(7);
    EXPECT_TRUE(promised());

    // Too little memory for a local model: the hosted one answers.
    test::TestSystemInformation small{8.0};
    auto* smallMachine = show(std::make_unique<PrivacySection>(fixture->opener, true));
    smallMachine->followProcessing(defaults, small);
    EXPECT_FALSE(smallMachine->paragraph().text().contains(promise));
}

// At large text "your computer." and "Sensitive Information" need more than
// the designed 229 points: the cards grow, nothing is cut. A window narrowed
// until the cards stack asks the section's height for the new width before
// laying it out at that width; the answer holds the stacked cards.
// The paragraph's links read on the window in a light and a dark desktop,
// also one whose dark palette keeps the default blue for links (1.9:1), and
// after the desktop switches while the section is shown.
TEST_F(SettingsSectionsTest, PrivacyLinksReadOnTheWindowInEveryDesktopPalette) {
    QPalette blueLinks = test::darkThemePalette();
    for (const QPalette::ColorRole role : {QPalette::Link, QPalette::LinkVisited})
        blueLinks.setColor(role, QColor(0, 0, 255));
    const auto paragraph = [](QWidget& section) -> QLabel& {
        for (QLabel* label : section.findChildren<QLabel*>())
            if (label->textFormat() == Qt::RichText)
                return *label;
        throw std::runtime_error("no paragraph");
    };
    auto* privacy = show(std::make_unique<PrivacySection>(fixture->opener, true));
    for (const QPalette& desktop : {test::lightThemePalette(), test::darkThemePalette(), blueLinks}) {
        const test::ScopedAppPalette applied(desktop);
        QCoreApplication::processEvents();
        // The links are the paragraph's only coloured ink: measured on the
        // window, as drawn.
        QLabel& text = paragraph(*privacy);
        QImage drawn(text.size(), QImage::Format_RGB32);
        drawn.fill(desktop.color(QPalette::Window));
        text.render(&drawn, QPoint(), QRegion(), {});
        std::vector<double> links;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x)
                if (const QColor pixel = drawn.pixelColor(x, y); pixel.hsvSaturationF() > 0.4)
                    links.push_back(test::contrastRatio(pixel, desktop.color(QPalette::Window)));
        ASSERT_GT(links.size(), 20U);
        std::sort(links.begin(), links.end());
        EXPECT_GE(links[links.size() * 9 / 10], 4.5)
            << desktop.color(QPalette::Link).name().toStdString() << " on "
            << desktop.color(QPalette::Window).name().toStdString();
    }
}

TEST_F(SettingsSectionsTest, PrivacyCardsGrowToShowTheirWholeTextAtLargeText) {
    for (const int width : {736, 380}) {
        SCOPED_TRACE(width);
        auto section = std::make_unique<PrivacySection>(fixture->opener, true);
        setTextSize(*section, TextSize::large);
        auto* privacy = show(std::move(section), 736);
        privacy->resize(736, std::max(privacy->heightForWidth(736), privacy->sizeHint().height()));
        QApplication::processEvents();
        privacy->resize(width, std::max(privacy->heightForWidth(width), privacy->minimumSizeHint().height()));
        QApplication::processEvents();
        EXPECT_EQ(privacy->cardsSideBySide(), width == 736);
        for (QWidget* card : {&privacy->localCard(), &privacy->cloudCard()}) {
            EXPECT_GE(card->height(), PrivacySection::kCardHeight);
            EXPECT_LE(card->geometry().bottom(), privacy->paragraph().geometry().top());
            for (QLabel* text : card->findChildren<QLabel*>()) {
                const int needed = text->hasHeightForWidth() ? text->heightForWidth(text->width())
                                                             : text->sizeHint().height();
                EXPECT_GE(text->height(), needed) << text->text().toStdString();
                EXPECT_LE(text->geometry().bottom(), card->height()) << text->text().toStdString();
            }
        }
        const QLabel& paragraph = privacy->paragraph();
        EXPECT_GE(paragraph.height(), paragraph.heightForWidth(paragraph.width()));
        EXPECT_LE(paragraph.geometry().bottom(), privacy->height() - 1);
    }
}

TEST_F(SettingsSectionsTest, ExportLogsOpensTheLogFileOrNothingWithoutOne) {
    std::optional<QString> logFile;
    auto* developer =
        show(std::make_unique<DeveloperSettings>([&logFile] { return logFile; }, fixture->opener));
    developer->exportButton().click();
    EXPECT_TRUE(fixture->opener.opened.isEmpty());

    logFile = homePath() + QStringLiteral("/logs/kavro.log");
    developer->exportButton().click();
    ASSERT_EQ(fixture->opener.opened.size(), 1);
    EXPECT_EQ(fixture->opener.opened[0], QUrl::fromLocalFile(*logFile));
}

} // namespace
} // namespace kavro
