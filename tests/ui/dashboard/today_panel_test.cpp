// The Today panel against a real database on a temporary file: the two
// layouts following today's summaries, the width tests, the weekly line, the
// side controls, the paste-link field's keys, drops of files and the
// integrations teaser's connect page.

#include "accessible_names.h"
#include "support/window_waits.h"
#include "today_panel_fixture.h"
#include "ui/design/cross_fade.h"
#include "ui/design/fade_buffers.h"
#include "ui_test_support.h"

#include "chat/retrieval_provider.h"
#include "llm/language_model_factory.h"
#include "llm/llm_errors.h"
#include "llm/model_readiness.h"
#include "platform/desktop_picture.h"
#include "platform/fake/fake_url_opener.h"
#include "summarization/content_downloader.h"
#include "summarization/downloader_content_source.h"
#include "ui/cards/summary_card.h"
#include "ui/dashboard/carbon_integration_view.h"
#include "ui/dashboard/dashboard_texts.h"
#include "ui/dashboard/dashboard_today_view.h"
#include "ui/dashboard/dashboard_view.h"
#include "ui/dashboard/kavro_logo_buttons.h"
#include "ui/dashboard/paste_link_field.h"
#include "ui/dashboard/today_model_notice.h"
#include "ui/dashboard/today_panel_model.h"
#include "ui/design/styled_button.h"
#include "ui/design/theme_scope.h"
#include "ui/shell/appearance_manager.h"
#include "ui/shell/layout_constants.h"
#include "ui/shell/shell_texts.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>
#include <QUrlQuery>

#include <functional>
#include <initializer_list>

using namespace kavro;
using namespace kavro::test;

namespace {

// Answers a chosen access token, as a signed-in customer's provider does.
class TokenProvider final : public RAGProvider {
public:
    explicit TokenProvider(std::optional<QString> token)
        : m_token(std::move(token)) {}
    [[nodiscard]] std::optional<QString> getAccessToken() const override { return m_token; }
    [[nodiscard]] QCoro::Task<QStringList> getContext(QString, int) override { co_return {}; }
    [[nodiscard]] QCoro::Task<QList<VectorisedFile>> getFiles(QString, int) override { co_return {}; }

private:
    std::optional<QString> m_token;
};

// Whatever model the test says is missing (none: one can answer).
class SwitchableFactory final : public LanguageModelFactory {
public:
    [[nodiscard]] std::shared_ptr<LanguageModel> makeLanguageModel(QString, QString) const override {
        return nullptr;
    }
    [[nodiscard]] std::shared_ptr<LanguageModel> makeLanguageModel(QString) const override { return nullptr; }
    [[nodiscard]] std::shared_ptr<LanguageModel> makeLanguageModel() const override { return nullptr; }
    [[nodiscard]] QCoro::Task<void> ensureUsable() const override {
        if (missing)
            throw ModelUnavailableError(*missing);
        co_return;
    }
    std::optional<ModelUnavailableCase> missing;
};

TEST_F(TodayPanelTest, TodaysRowHoldsOnlyTodaysSummariesAndTheWeekSumsTheirReadingTime) {
    const Summary midnight = at(QDateTime(kNow.date(), QTime(0, 0)), 100);
    const Summary morning = at(QDateTime(kNow.date(), QTime(9, 0)), 1000, SummaryType::meeting);
    const Summary lateYesterday =
        at(QDateTime(kNow.date().addDays(-1), QTime(23, 59)), 1000, SummaryType::video);
    const Summary lastYear = at(QDateTime(kNow.date().addYears(-1), QTime(12, 0)), 5000);
    save({midnight, morning, lateYesterday, lastYear});
    DashboardTodayView& panel = open();

    ASSERT_TRUE(panel.showsFullLayout());
    QList<QString> shown;
    for (SummaryCard* card : panel.cards())
        shown.append(card->summary().id());
    EXPECT_EQ(shown, (QList<QString>{morning.id(), midnight.id()}))
        << "newest first, 23:59 yesterday left out";
    // 8 (meeting) + 1 (100 words still count a minute) + 6 (video of yesterday); last year's week is another.
    EXPECT_TRUE(panel.showsWeeklyLine());
    EXPECT_EQ(panel.weeklyHoursText(), QString());
    EXPECT_EQ(panel.weeklyMinutesText(), QStringLiteral("15 minutes "));

    QSignalSpy opened(&panel, &DashboardTodayView::summaryOpened);
    click(panel.cards().constLast());
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened.first().first().value<Summary>(), midnight);
}

// Until a model can answer, the panel says what is missing once, in either
// layout, with a button to the settings; it goes as soon as one can.
TEST_F(TodayPanelTest, SaysWhatSummariesNeedUntilAModelCanAnswer) {
    auto factory = std::make_shared<SwitchableFactory>();
    factory->missing = ModelUnavailableCase::hostedKeyMissing;
    ModelReadiness models(factory, *defaults);
    readiness = &models;
    importModels = factory;
    int opened = 0;
    openModelSettings = [&opened] { ++opened; };
    DashboardTodayView& panel = open();
    test::waitUntil([&] { return panel.modelNotice() != nullptr; });
    const QString missing = ModelUnavailableError::sentence(ModelUnavailableCase::hostedKeyMissing);
    EXPECT_EQ(panel.modelNotice()->sentence(), missing);
    EXPECT_EQ(panel.findChildren<TodayModelNotice*>().size(), 1) << "said once";
    const auto inside = [&panel](const QWidget& widget) {
        return panel.rect().contains(QRect(widget.mapTo(&panel, QPoint()), widget.size()));
    };
    EXPECT_TRUE(inside(*panel.modelNotice()));
    EXPECT_FALSE(panel.modelNotice()->geometry().intersects(
        QRect(panel.sideControls().mapTo(&panel, panel.sideControls().rowRect().topLeft()),
              panel.sideControls().rowRect().size())))
        << "clear of the side controls";
    click(&panel.modelNotice()->openButton());
    EXPECT_EQ(opened, 1);
    // A link that fails for what the notice says adds no pill that says it again.
    QSignalSpy ended(&panel.importQueue(), &ImportQueue::itemEnded);
    ASSERT_TRUE(panel.importQueue().submitLink(QStringLiteral("https://example.com/article")));
    test::waitUntil([&] { return !ended.isEmpty(); });
    EXPECT_EQ(std::count_if(pills.cbegin(), pills.cend(),
                            [&missing](const NotificationConfig& pill) { return pill.message == missing; }),
              0)
        << "said once";

    // The full layout keeps it, clear of the cards.
    save({at(kNow.addSecs(-60))});
    ASSERT_TRUE(kavro::test::waitFor([&] { return panel.showsFullLayout(); }));
    ASSERT_NE(panel.modelNotice(), nullptr);
    EXPECT_TRUE(inside(*panel.modelNotice()));
    for (const SummaryCard* card : panel.cards())
        EXPECT_FALSE(
            QRect(card->mapTo(&panel, QPoint()), card->size()).intersects(panel.modelNotice()->geometry()));

    factory->missing.reset();
    models.refresh();
    test::waitUntil([&] { return panel.modelNotice() == nullptr; });
}

// A screen reader reads the notice once: its title and its sentence each as
// a text of their own, its button by what it does, and nothing that holds
// them all again.
TEST_F(TodayPanelTest, AScreenReaderReadsTheModelNoticeOnce) {
    auto factory = std::make_shared<SwitchableFactory>();
    factory->missing = ModelUnavailableCase::hostedKeyMissing;
    ModelReadiness models(factory, *defaults);
    readiness = &models;
    DashboardTodayView& panel = open();
    test::waitUntil([&] { return panel.modelNotice() != nullptr; });
    const struct {
        QString text;
        QAccessible::Role role;
    } said[] = {
        {QString(DashboardTexts::modelNoticeTitle), QAccessible::StaticText},
        {ModelUnavailableError::sentence(ModelUnavailableCase::hostedKeyMissing), QAccessible::StaticText},
        {QString(DashboardTexts::openModelSettings), QAccessible::Button},
    };
    for (const auto& [text, role] : said) {
        SCOPED_TRACE(text.toStdString());
        const QList<QAccessibleInterface*> saying = accessiblesSaying(panel, text);
        ASSERT_EQ(saying.size(), 1) << "read once";
        EXPECT_EQ(saying.first()->role(), role);
        EXPECT_EQ(saying.first()->text(QAccessible::Name), text) << "said as it is shown, alone";
    }
}

TEST_F(TodayPanelTest, TheFirstSummaryOfTheDaySwitchesLayoutsAndTheLastOneSwitchesBack) {
    save({at(kNow.addDays(-1))}); // the week has a summary, today has none
    DashboardTodayView& panel = open();
    EXPECT_FALSE(panel.showsFullLayout());
    EXPECT_FALSE(panel.showsWeeklyLine()) << "the weekly line belongs to the full layout";
    EXPECT_TRUE(panel.model().showSideButtons());
    EXPECT_EQ(panel.greetingText(), QStringLiteral("Hey Ada, ready to automate your day?"));

    const Summary first = at(kNow.addSecs(-60));
    save({first});
    ASSERT_TRUE(kavro::test::waitFor([&] { return panel.showsFullLayout(); }));
    EXPECT_FALSE(panel.model().showSideButtons());
    EXPECT_FALSE(sideButtonsShown());
    EXPECT_EQ(panel.cards().size(), 1);
    EXPECT_EQ(panel.countText(), QStringLiteral("1 Summary"));

    const Summary second = at(kNow.addSecs(-30));
    save({second});
    ASSERT_TRUE(kavro::test::waitFor([&] { return panel.cards().size() == 2; }));
    EXPECT_EQ(panel.countText(), QStringLiteral("2 Summaries"));
    panel.model().toggleSideButtons();
    remove({second});
    ASSERT_TRUE(kavro::test::waitFor([&] { return panel.cards().size() == 1; }));
    EXPECT_FALSE(panel.model().showSideButtons()) << "a change of today's list resets the logo's choice";

    remove({first});
    ASSERT_TRUE(kavro::test::waitFor([&] { return !panel.showsFullLayout(); }));
    EXPECT_TRUE(panel.model().showSideButtons());
    EXPECT_TRUE(sideButtonsShown());
    EXPECT_TRUE(panel.cards().isEmpty());
}

// The row of cards lets the panel's ground show around a card. A desktop's
// palette gives the window colour (here a green no design colour comes near)
// that a scroll area paints its content in unless told otherwise; with one card
// the row is narrower than the panel and showed as a box of that colour.
TEST_F(TodayPanelTest, TheRowOfCardsPaintsNoGroundOfItsOwn) {
    QPalette desktop = lightThemePalette();
    desktop.setColor(QPalette::Window, QColor(0, 255, 0));
    const ScopedAppPalette applied(desktop);
    save({at(kNow.addSecs(-60))});
    DashboardTodayView& panel = open(1200, 800);
    ASSERT_TRUE(panel.showsFullLayout());
    ASSERT_EQ(panel.cards().size(), 1);

    // What lies behind the panel in the dashboard: its own white ground, painted, not the palette's.
    class Ground final : public QWidget {
        void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::white); }
    } ground;
    ground.resize(panel.size());
    panel.setParent(&ground);
    panel.move(0, 0);
    panel.show();
    const QImage shot = ground.grab().toImage().convertToFormat(QImage::Format_RGB32);
    panel.setParent(nullptr);

    int green = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor pixel = shot.pixelColor(x, y);
            if (pixel.green() > 200 && pixel.red() < 60 && pixel.blue() < 60)
                ++green;
        }
    EXPECT_EQ(green, 0) << "pixels in the palette's window colour";
}

TEST_F(TodayPanelTest, WeeklyLineAndEntryNeedTheirWidthInEachLayout) {
    struct Case {
        bool today;
        int width;
        bool entry;
        bool captions;
    };
    const Case cases[] = {
        {false, 700, false, false}, {false, 701, true, false}, {false, 801, true, true},
        {true, 600, false, false},  {true, 601, true, false},  {true, 1200, true, false},
    };
    for (const Case& c : cases) {
        remove(database->viewModel().summaries.values());
        if (c.today)
            save({at(kNow)});
        DashboardTodayView& panel = open(c.width);
        EXPECT_EQ(panel.showsFullLayout(), c.today);
        EXPECT_EQ(panel.showsIntegrationsEntry(), c.entry) << c.width << " today " << c.today;
        EXPECT_EQ(panel.integrationsEntry().isVisible(), c.entry) << c.width;
        EXPECT_EQ(panel.showsWeeklyLine(), c.today && c.entry) << c.width;
        EXPECT_EQ(panel.showsSideCaptions(), c.captions) << c.width << " today " << c.today;
    }
}

TEST_F(TodayPanelTest, TheLogoShowsTheSideButtonsAndRaisesTheFullLayoutsThreshold) {
    save({at(kNow)});
    DashboardTodayView& panel = open(650);
    EXPECT_FALSE(sideButtonsShown());
    EXPECT_TRUE(panel.showsWeeklyLine());

    click(panel.sideControls().logoButton());
    EXPECT_TRUE(sideButtonsShown());
    EXPECT_FALSE(panel.showsWeeklyLine()) << "650 is not more than 700";
    EXPECT_FALSE(panel.integrationsEntry().isVisible());

    // The paste-link button hides the side buttons again and opens the field.
    click(panel.sideControls().pasteLinkButton());
    EXPECT_FALSE(panel.model().showSideButtons());
    EXPECT_TRUE(panel.pasteLinkField().isVisible());
    EXPECT_TRUE(panel.showsWeeklyLine());
}

TEST_F(TodayPanelTest, OnADayWithoutSummariesTheLogoChangesNothingVisible) {
    DashboardTodayView& panel = open();
    ASSERT_TRUE(sideButtonsShown());
    click(panel.sideControls().logoButton());
    EXPECT_FALSE(panel.model().showSideButtons());
    EXPECT_TRUE(sideButtonsShown());
    EXPECT_TRUE(panel.integrationsEntry().isVisible());
}

TEST_F(TodayPanelTest, PasteLinkFieldKeysAndClosingKeepTheText) {
    DashboardTodayView& panel = open();
    PasteLinkField& field = panel.pasteLinkField();
    click(panel.sideControls().pasteLinkButton());
    ASSERT_TRUE(field.isVisible());
    QLineEdit* edit = field.lineEdit();
    edit->setFocus();
    EXPECT_EQ(field.goTargetOpacity(), 0.0) << "Go is faded out while the text is empty";

    // Return with nothing typed still runs Go; the queue refuses it and the field stays.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(field.isVisible());

    QTest::keyClicks(edit, QStringLiteral("not a link"));
    EXPECT_EQ(panel.model().pastedLink(), QStringLiteral("not a link"));
    EXPECT_EQ(field.goTargetOpacity(), 1.0);

    // The paste shortcut replaces the whole text with the clipboard's string ...
    QApplication::clipboard()->setText(QStringLiteral("https://example.com/article"));
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QStringLiteral("https://example.com/article"));
    EXPECT_EQ(panel.model().pastedLink(), QStringLiteral("https://example.com/article"));
    // ... and leaves it when the clipboard holds no text.
    auto* picture = new QMimeData;
    picture->setImageData(QImage(4, 4, QImage::Format_ARGB32));
    QApplication::clipboard()->setMimeData(picture);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(edit->text(), QStringLiteral("https://example.com/article"));

    // Escape closes the field and keeps the text for the next opening.
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_FALSE(field.isVisible());
    click(panel.sideControls().pasteLinkButton());
    ASSERT_TRUE(field.isVisible());
    EXPECT_EQ(field.lineEdit()->text(), QStringLiteral("https://example.com/article"));

    // The paste-link button closes the open field rather than reopening it.
    clickInWindow(panel.sideControls().pasteLinkButton());
    EXPECT_FALSE(field.isVisible());

    // A click elsewhere on the panel closes it too; one inside the field does not.
    clickInWindow(panel.sideControls().pasteLinkButton());
    ASSERT_TRUE(field.isVisible());
    clickInWindow(field.lineEdit());
    EXPECT_TRUE(field.isVisible());
    clickInWindow(&panel, QPoint(5, 5));
    EXPECT_FALSE(field.isVisible());
    EXPECT_EQ(panel.model().pastedLink(), QStringLiteral("https://example.com/article"));
}

TEST_F(TodayPanelTest, GoClosesTheFieldExactlyWhenTheQueueTakesTheLink) {
    DashboardTodayView& panel = open();
    click(panel.sideControls().pasteLinkButton());
    PasteLinkField& field = panel.pasteLinkField();
    for (const QString& link : {QStringLiteral("example.com"), QStringLiteral("https://example.com/a")}) {
        if (!field.isVisible())
            click(panel.sideControls().pasteLinkButton());
        panel.model().setPastedLink(link);
        const qsizetype before = panel.importQueue().waitingCount();
        const bool wasProcessing = panel.importQueue().isProcessing();
        click(field.goButton());
        const bool queued = panel.importQueue().waitingCount() > before ||
                            (!wasProcessing && panel.importQueue().isProcessing());
        EXPECT_EQ(field.isVisible(), !queued) << link.toStdString();
        EXPECT_EQ(panel.model().pastedLink(), queued ? QString() : link) << link.toStdString();
    }
}

TEST_F(TodayPanelTest, UploadOpensADialogForOnePdfOrPlainTextFileWithoutBlocking) {
    DashboardTodayView& panel = open();
    click(panel.sideControls().uploadButton());
    QFileDialog* dialog = panel.fileDialog();
    ASSERT_NE(dialog, nullptr) << "the click returned with the dialog open";
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    const QString filter = dialog->nameFilters().join(QLatin1Char(' '));
    for (const char* kind : {"*.pdf", "*.txt", "*.md", "*.cpp"})
        EXPECT_TRUE(filter.contains(QLatin1String(kind)))
            << kind << " (plain text and the types built on it)";
    for (const char* kind : {"*.png", "*.docx", "*.mp4"})
        EXPECT_FALSE(filter.contains(QLatin1String(kind))) << kind;

    dialog->reject();
    ASSERT_TRUE(kavro::test::waitFor([&] { return panel.fileDialog() == nullptr; }));
    click(panel.sideControls().uploadButton());
    EXPECT_NE(panel.fileDialog(), nullptr) << "the button opens it again";
}

TEST_F(TodayPanelTest, DragsOfFilesRaiseTheHoverFlagAndEveryEndClearsIt) {
    DashboardTodayView& panel = open();
    QTemporaryFile file(QDir::temp().filePath(QStringLiteral("notes-XXXXXX.txt")));
    ASSERT_TRUE(file.open());
    file.write("The ferry leaves at dawn.");
    file.close();
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(file.fileName())});
    QMimeData web;
    web.setUrls({QUrl(QStringLiteral("https://example.com/page"))});

    QSignalSpy dropping(&panel, &DashboardTodayView::droppingFileChanged);
    const QPoint centre = panel.rect().center();
    auto send = [&](QEvent&& event) { QApplication::sendEvent(&panel, &event); };
    auto flags = [&] {
        QList<bool> seen;
        for (const QList<QVariant>& args : dropping)
            seen.append(args.first().toBool());
        dropping.clear();
        return seen;
    };

    // A drag that leaves.
    send(QDragEnterEvent(centre, Qt::CopyAction, &files, Qt::LeftButton, {}));
    send(QDragMoveEvent(centre, Qt::CopyAction, &files, Qt::LeftButton, {}));
    send(QDragLeaveEvent());
    EXPECT_EQ(flags(), (QList<bool>{true, false}));
    EXPECT_FALSE(panel.model().isDroppingFile());

    // A drag that is dropped: the flag goes, the queue is offered the files.
    send(QDragEnterEvent(centre, Qt::CopyAction, &files, Qt::LeftButton, {}));
    QDropEvent drop(centre, Qt::CopyAction, &files, Qt::LeftButton, {});
    QApplication::sendEvent(&panel, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_EQ(flags(), (QList<bool>{true, false}));

    // Links that are not files are not the panel's drops.
    QDragEnterEvent enterWeb(centre, Qt::CopyAction, &web, Qt::LeftButton, {});
    QApplication::sendEvent(&panel, &enterWeb);
    EXPECT_FALSE(enterWeb.isAccepted());
    EXPECT_TRUE(flags().isEmpty());

    // A panel hidden during a drag does not leave the overlay up.
    send(QDragEnterEvent(centre, Qt::CopyAction, &files, Qt::LeftButton, {}));
    panel.hide();
    EXPECT_EQ(flags(), (QList<bool>{true, false}));
}

TEST_F(TodayPanelTest, TheIntegrationsEntryOpensTheTeaserAndAClickOutsideItsCardClosesIt) {
    DashboardTodayView& panel = open();
    ASSERT_TRUE(panel.integrationsEntry().isVisible());
    click(&panel.integrationsEntry());
    CarbonIntegrationView* teaser = panel.integrationsTeaser();
    ASSERT_NE(teaser, nullptr);
    EXPECT_EQ(teaser->geometry(), panel.rect());
    const QRect card = teaser->card()->geometry();
    EXPECT_EQ(card.right(), panel.width() - 1 - CarbonIntegrationView::kTrailingInset);
    EXPECT_EQ(card.bottom(), panel.height() - 1 - CarbonIntegrationView::kBottomInset);
    // The clip (or its still) spans the card inside its padding: it is no blank hole.
    const QList<VideoPlayerView*> clips = teaser->card()->findChildren<VideoPlayerView*>();
    ASSERT_EQ(clips.size(), 1);
    EXPECT_EQ(clips.first()->width(), card.width() - 2 * 24);
    EXPECT_TRUE(clips.first()->player().isShowingStill());

    QTest::mouseClick(teaser->card(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_NE(panel.integrationsTeaser(), nullptr) << "a click on the card leaves it open";
    QTest::mouseClick(teaser, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(panel.integrationsTeaser(), nullptr);
    EXPECT_FALSE(panel.model().showDoMoreIntegrationsView());
}

// Prepared while nothing happens, the teaser is built, laid out and hidden;
// opening it shows that one, built no second time, already at its place.
TEST_F(TodayPanelTest, TheTeaserPreparedAheadIsTheOneThatOpens) {
    DashboardTodayView& panel = open();
    panel.prepareAhead();
    const QList<CarbonIntegrationView*> built = panel.findChildren<CarbonIntegrationView*>();
    ASSERT_EQ(built.size(), 1);
    EXPECT_EQ(panel.integrationsTeaser(), nullptr) << "nothing shows before it is asked for";
    EXPECT_FALSE(built.first()->isVisible());
    const QRect card = built.first()->card()->geometry();
    EXPECT_EQ(card.right(), panel.width() - 1 - CarbonIntegrationView::kTrailingInset) << "laid out ahead";

    panel.prepareAhead();
    click(&panel.integrationsEntry());
    EXPECT_EQ(panel.integrationsTeaser(), built.first());
    EXPECT_EQ(panel.findChildren<CarbonIntegrationView*>().size(), 1);
    EXPECT_EQ(built.first()->card()->geometry(), card);
}

TEST_F(TodayPanelTest, ManageOpensTheConnectPageWithTheTokenWhenOneIsKnown) {
    DashboardTodayView& panel = open();
    click(&panel.integrationsEntry());
    CarbonIntegrationView* teaser = panel.integrationsTeaser();
    ASSERT_NE(teaser, nullptr);

    click(teaser->manageButton());
    ASSERT_EQ(browser.opened.size(), 1);
    const QUrl plain = browser.opened.takeFirst();
    EXPECT_EQ(plain.scheme(), QStringLiteral("https"));
    EXPECT_FALSE(plain.hasQuery()) << "no provider token, no query";
    EXPECT_EQ(events, (QStringList{QStringLiteral("connectedIntegrationsManageCtaClicked")}));

    const QString token = QStringLiteral("a+b&c=d%e f");
    providers->replace(std::make_shared<TokenProvider>(token));
    click(teaser->manageButton());
    ASSERT_EQ(browser.opened.size(), 1);
    const QUrl withToken = browser.opened.first();
    EXPECT_EQ(withToken.host(), plain.host());
    const QUrlQuery query(withToken);
    EXPECT_EQ(query.queryItems(QUrl::FullyDecoded).size(), 1);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded), token);
    EXPECT_NE(panel.integrationsTeaser(), nullptr) << "Manage leaves the teaser open";
}

// The teaser's card is white in both palettes, so its texts stay dark on it
// even where the palette's text is light.
TEST_F(TodayPanelTest, TheTeasersTextsStayDarkOnItsWhiteCardInTheDarkPalette) {
    CarbonIntegrationView teaser({providers.get(), &browser, {}, VideoLibrary{{}}, {}});
    QPalette dark = teaser.palette();
    dark.setColor(QPalette::Window, QColor(32, 32, 36));
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        dark.setColor(role, QColor(236, 236, 236));
    teaser.setPalette(dark);
    teaser.resize(700, 700);
    teaser.show();
    const QList<QLabel*> labels = teaser.card()->findChildren<QLabel*>();
    ASSERT_FALSE(labels.isEmpty());
    for (QLabel* label : labels)
        EXPECT_GE(drawnContrast(*label, Qt::white), 4.5) << label->text().toStdString();
}

// The captions' arrows are drawn in the captions' ink, so they show on a
// light and on a dark window alike (in their own near-black they vanished on
// a dark one). The arrow is the caption's first 64 points when it leads.
TEST(TodayCaptionLook, TheArrowShowsOnLightAndDarkWindows) {
    for (const QPalette& desktop : {lightThemePalette(), darkThemePalette()}) {
        const ScopedAppPalette applied(desktop);
        QWidget window;
        window.setAutoFillBackground(true);
        auto* caption = new TodayCaption(QStringLiteral("Paste a link"), true, &window);
        caption->resize(caption->sizeHint());
        window.resize(caption->size());
        window.show();
        const QImage arrow = caption->grab().toImage().copy(QRect(0, 0, 64, caption->height()));
        EXPECT_GE(inkContrast(arrow), 3.0) << desktop.color(QPalette::Window).name().toStdString();
    }
}

TEST_F(TodayPanelTest, AConnectPageThatCannotBeMadeRecordsAndOpensNothing) {
    CarbonIntegrationView teaser({providers.get(), &browser, [this](const QString& e) { events.append(e); },
                                  VideoLibrary{{}}, QUrl(QStringLiteral("http://[::1"))});
    providers->replace(std::make_shared<TokenProvider>(QStringLiteral("t")));
    EXPECT_FALSE(teaser.connectPageURL().isValid());
    teaser.openConnectPage();
    EXPECT_TRUE(browser.opened.isEmpty());
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(TodayPanelTest, LayoutsFieldAndTeaserFadeWhileTheyAreThereAtOnce) {
    ManualAnimationDriver driver;
    DashboardTodayView& panel = open();
    const auto fading = [&panel] { return CrossFadeLayer::over(panel); };

    // The day's first summary: the row of cards is live at once, the greeting fades into it.
    const QImage greeting = test::frameOf(panel);
    save({at(kNow.addSecs(-60))});
    ASSERT_TRUE(kavro::test::waitFor([&] { return panel.showsFullLayout(); }));
    EXPECT_EQ(panel.cards().size(), 1);
    ASSERT_EQ(fading().size(), 1);
    EXPECT_EQ(fading().value(0)->region(), panel.rect());
    EXPECT_EQ(test::frameOf(panel), greeting) << "no jump on the first frame";
    driver.play(120);
    EXPECT_GT(fading().value(0)->opacity(), 0.0);
    EXPECT_LT(fading().value(0)->opacity(), 1.0);
    driver.play(1500);
    EXPECT_TRUE(fading().isEmpty());
    EXPECT_EQ(test::runningAnimations(panel), 0);

    // The paste-link field: there and focused at once, its look fading in over its glow.
    const QImage rest = test::frameOf(panel);
    PasteLinkField& field = panel.pasteLinkField();
    panel.model().pressPasteLinkButton();
    EXPECT_TRUE(field.isVisible());
    ASSERT_EQ(fading().size(), 1);
    EXPECT_TRUE(fading().value(0)->region().contains(field.geometry()));
    driver.play(100);
    const QImage turning = test::frameOf(panel);
    panel.model().setShowLinkView(false);
    EXPECT_FALSE(field.isVisible());
    // The field's glow over the card, blended once more, may round a level.
    EXPECT_LE(test::maxDifference(test::frameOf(panel), turning), 1)
        << "closed half way, it fades back from there";
    driver.play(1500);
    EXPECT_TRUE(fading().isEmpty());
    EXPECT_EQ(test::frameOf(panel), rest);

    // The integrations teaser's card in the bottom-right corner.
    panel.model().toggleIntegrations();
    ASSERT_NE(panel.integrationsTeaser(), nullptr);
    ASSERT_EQ(fading().size(), 1);
    EXPECT_TRUE(fading().value(0)->region().contains(panel.integrationsTeaser()->card()->geometry()));
    driver.play(1500);
    EXPECT_TRUE(fading().isEmpty());
    panel.model().toggleIntegrations();
    EXPECT_EQ(panel.integrationsTeaser(), nullptr);
    driver.play(1500);
    EXPECT_EQ(test::runningAnimations(panel), 0);
}

// The side buttons fade by themselves; the whole panel is pictured and faded
// only when the bottom bar comes or goes with them and moves the layout. A
// picture of the whole panel for nothing was most of the paste-link field's
// first frame, and took memory its window had not prepared.
TEST_F(TodayPanelTest, TheSideButtonsFadeThePanelOnlyWhenTheBarComesOrGoesWithThem) {
    ManualAnimationDriver driver;
    const auto fadedRegions = [](const DashboardTodayView& panel) {
        QList<QRect> regions;
        for (const CrossFadeLayer* layer : CrossFadeLayer::over(panel))
            regions.append(layer->region());
        return regions;
    };

    // A day without summaries: the side buttons stay, only the field fades in,
    // in memory the window prepared.
    {
        DashboardTodayView& panel = open(1000);
        FadeBuffers& buffers = FadeBuffers::of(panel);
        buffers.prepare();
        const int allocated = buffers.allocations();
        const QImage before = test::frameOf(panel);
        panel.model().pressPasteLinkButton();
        ASSERT_TRUE(panel.pasteLinkField().isVisible());
        ASSERT_EQ(fadedRegions(panel).size(), 1);
        EXPECT_NE(fadedRegions(panel).value(0), panel.rect());
        EXPECT_TRUE(fadedRegions(panel).value(0).contains(panel.pasteLinkField().geometry()));
        EXPECT_EQ(test::frameOf(panel), before) << "no jump on the first frame";
        QCoreApplication::processEvents(); // the first frame on screen pictures the new look
        EXPECT_EQ(buffers.allocations(), allocated);
        EXPECT_TRUE(sideButtonsShown());
        driver.play(1500);
    }
    // Today's summaries on a wide panel: the side buttons shown by the logo go
    // again, the bar stays where it is.
    save({at(kNow)});
    {
        DashboardTodayView& panel = open(1200);
        click(panel.sideControls().logoButton());
        ASSERT_TRUE(sideButtonsShown());
        EXPECT_TRUE(fadedRegions(panel).isEmpty());
        driver.play(1500);
        panel.model().pressPasteLinkButton();
        EXPECT_FALSE(sideButtonsShown());
        EXPECT_FALSE(fadedRegions(panel).contains(panel.rect()));
        EXPECT_TRUE(panel.showsWeeklyLine());
        driver.play(1500);
    }
    // A narrow panel: the bar comes back as the side buttons go, and the
    // layout moving with it fades.
    {
        DashboardTodayView& panel = open(650);
        click(panel.sideControls().logoButton());
        ASSERT_FALSE(panel.showsWeeklyLine());
        EXPECT_TRUE(fadedRegions(panel).contains(panel.rect()));
        driver.play(1500);
        panel.model().pressPasteLinkButton();
        EXPECT_TRUE(panel.showsWeeklyLine());
        EXPECT_TRUE(fadedRegions(panel).contains(panel.rect()));
        driver.play(1500);
        EXPECT_TRUE(fadedRegions(panel).isEmpty());
        EXPECT_EQ(test::runningAnimations(panel), 0);
    }
}

} // namespace

// A meeting kept without a summary: its card says so and why the latest try
// failed, counts no minutes, and its Retry summarises it into the same
// entry, whose minutes count from then on.
TEST_F(TodayPanelTest, AMeetingWithoutASummaryShowsWhyAndItsRetrySummarisesItIntoTheSameEntry) {
    clock.advance(std::chrono::milliseconds(clock.now().msecsTo(kNow)));
    const QString transcriptPath = folder->filePath(QStringLiteral("Weekly Sync.txt"));
    {
        QFile transcript(transcriptPath);
        ASSERT_TRUE(transcript.open(QIODevice::WriteOnly));
        QStringList words;
        for (int i = 0; i < 1000; ++i)
            words.append(QStringLiteral("ferry"));
        transcript.write(words.join(u' ').toUtf8());
    }
    Summary meeting = at(QDateTime(kNow.date(), QTime(9, 0)), 1000, SummaryType::meeting);
    meeting.setTitle(QStringLiteral("Weekly Sync"));
    meeting.setContent({});
    meeting.setUrl(QUrl::fromLocalFile(transcriptPath));
    const Summary article = at(QDateTime(kNow.date(), QTime(8, 0)), 250);
    save({meeting, article});
    DashboardTodayView& panel = open(1000, 800, QStringLiteral("Ada"), summaryEngine.get());
    const auto card = [&panel, &meeting]() -> SummaryCard* {
        for (SummaryCard* shown : panel.cards())
            if (shown->summary().id() == meeting.id())
                return shown;
        return nullptr;
    };
    const auto pressRetry = [&] {
        const std::optional<QRectF> pill = card()->retryRect();
        ASSERT_TRUE(pill);
        QTest::mouseClick(card(), Qt::LeftButton, {}, pill->center().toPoint());
    };
    ASSERT_NE(card(), nullptr);
    EXPECT_EQ(card()->notice().heading, QStringLiteral("Kavro could not summarize this meeting."));
    EXPECT_EQ(card()->notice().detail, QStringLiteral("Its transcript is kept. Retry to summarize it."));
    EXPECT_TRUE(card()->notice().offersRetry);
    EXPECT_EQ(card()->minutesSavedText(), QStringLiteral("NO SUMMARY"));
    EXPECT_EQ(panel.weeklyMinutesText(), QStringLiteral("1 minute ")) << "only the article counts";
    QSignalSpy opened(&panel, &DashboardTodayView::summaryOpened);

    // The model answers nothing usable: the card says so, in the panel's words.
    peer->answer = [](const QString&) { return QStringList{QStringLiteral("I cannot help with that.")}; };
    pressRetry();
    EXPECT_TRUE(opened.isEmpty()) << "the Retry does not open the entry";
    EXPECT_TRUE(card()->notice().busy);
    EXPECT_EQ(card()->notice().heading, QStringLiteral("Summarizing this meeting..."));
    EXPECT_FALSE(card()->notice().offersRetry) << "no second Retry while it is written";
    waitUntil([&] { return !card()->notice().busy; });
    EXPECT_EQ(card()->notice().detail, QString::fromLatin1(ShellTexts::causeEmptyAnswer));
    EXPECT_TRUE(card()->notice().offersRetry);
    EXPECT_TRUE(card()->summary().isWithoutSummary());
    EXPECT_EQ(panel.weeklyMinutesText(), QStringLiteral("1 minute "));

    // It works: the same entry has its summary, and its minutes count.
    peer->answer = [](const QString&) {
        return QStringList{QStringLiteral("Header: Harbour\nSummary:\n- The ferry leaves at dawn.")};
    };
    pressRetry();
    waitUntil([&] { return card() != nullptr && !card()->summary().isWithoutSummary(); });
    EXPECT_EQ(card()->minutesSavedText(), QStringLiteral("8 MIN SAVED"));
    EXPECT_EQ(panel.weeklyMinutesText(), QStringLiteral("9 minutes "));
    const LocalAppData data = await(database->appData());
    EXPECT_EQ(data.summaries.size(), 2) << "summarised into the same entry, not beside it";
    EXPECT_TRUE(data.summaries.contains(meeting.id()));
    click(card());
    ASSERT_EQ(opened.size(), 1) << "a summarised card opens on a click";
}

// A meeting whose summary failed says why on its Today card, also after the
// application started again (the cause is kept, not only the failure of this
// run); its Retry is a button: reached with Tab, pressed with Space, and on
// the accessibility tree as "Retry", the card telling what its notice says.
TEST_F(TodayPanelTest, AFailedMeetingSaysWhyAfterARestartAndItsRetryIsReachedByKeyboard) {
    clock.advance(std::chrono::milliseconds(clock.now().msecsTo(kNow)));
    const QString transcriptPath = folder->filePath(QStringLiteral("Budget Review.txt"));
    {
        QFile transcript(transcriptPath);
        ASSERT_TRUE(transcript.open(QIODevice::WriteOnly));
        QStringList words;
        for (int i = 0; i < 400; ++i)
            words.append(QStringLiteral("budget"));
        transcript.write(words.join(u' ').toUtf8());
    }
    Summary meeting = at(QDateTime(kNow.date(), QTime(9, 0)), 400, SummaryType::meeting);
    meeting.setTitle(QStringLiteral("Budget Review"));
    meeting.setContent({});
    meeting.setUrl(QUrl::fromLocalFile(transcriptPath));
    save({meeting});
    const QString cause = QString::fromLatin1(ShellTexts::causeEmptyAnswer);
    const auto cardIn = [&meeting](DashboardTodayView& panel) -> SummaryCard* {
        for (SummaryCard* shown : panel.cards())
            if (shown->summary().id() == meeting.id())
                return shown;
        return nullptr;
    };

    {
        DashboardTodayView& panel = open(1000, 800, QStringLiteral("Ada"), summaryEngine.get());
        panel.activateWindow();
        ASSERT_TRUE(kavro::test::waitForActive(&panel));
        SummaryCard* card = cardIn(panel);
        ASSERT_NE(card, nullptr);
        QAbstractButton& retry = card->retryButton();
        ASSERT_TRUE(retry.isVisible());
        EXPECT_EQ(retry.geometry(), card->retryRect()->toAlignedRect()) << "over the painted pill";

        // On the accessibility tree: the card with what it says, and its button.
        QAccessibleInterface* cardAccess = QAccessible::queryAccessibleInterface(card);
        ASSERT_NE(cardAccess, nullptr);
        EXPECT_EQ(cardAccess->text(QAccessible::Name), QStringLiteral("Budget Review"));
        EXPECT_TRUE(cardAccess->text(QAccessible::Description)
                        .startsWith(QStringLiteral("Kavro could not summarize this meeting.")));
        QAccessibleInterface* button = nullptr;
        for (int i = 0; i < cardAccess->childCount() && button == nullptr; ++i) {
            QAccessibleInterface* child = cardAccess->child(i);
            if (child != nullptr && child->role() == QAccessible::Button &&
                child->text(QAccessible::Name) == QStringLiteral("Retry"))
                button = child;
        }
        ASSERT_NE(button, nullptr) << "Retry is on the accessibility tree";
        ASSERT_NE(button->actionInterface(), nullptr);
        EXPECT_TRUE(
            button->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));

        // Reached with Tab from the panel, pressed with Space.
        peer->answer = [](const QString&) { return QStringList{QStringLiteral("I cannot help with that.")}; };
        panel.setFocus();
        for (int i = 0; i < 20 && QApplication::focusWidget() != &retry; ++i)
            QTest::keyClick(QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &panel,
                            Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), &retry) << "Tab reaches the Retry";
        QTest::keyClick(&retry, Qt::Key_Space);
        EXPECT_TRUE(card->notice().busy);
        EXPECT_FALSE(retry.isEnabled()) << "no second Retry while it is written";
        waitUntil([&] { return !card->notice().busy; });
        EXPECT_EQ(card->notice().detail, cause);
        EXPECT_TRUE(retry.isEnabled());
        EXPECT_TRUE(cardAccess->text(QAccessible::Description).endsWith(cause));
    }

    // The application starts again: nothing of the last run's failure is in memory.
    view.reset();
    summaryEngine.reset();
    startEngines([]() -> QCoro::Task<QUrl> { co_return QUrl(); });
    EXPECT_FALSE(summaryEngine->lastFailure(meeting.id()));
    DashboardTodayView& panel = open(1000, 800, QStringLiteral("Ada"), summaryEngine.get());
    waitUntil([&] { return cardIn(panel) != nullptr && cardIn(panel)->notice().detail == cause; });
    EXPECT_EQ(cardIn(panel)->notice().heading, QStringLiteral("Kavro could not summarize this meeting."));
    EXPECT_TRUE(cardIn(panel)->notice().offersRetry);

    // Summarised at last: the cause is gone with the failure.
    peer->answer = [](const QString&) {
        return QStringList{QStringLiteral("Header: Budget\nSummary:\n- Approved.")};
    };
    QTest::keyClick(&cardIn(panel)->retryButton(), Qt::Key_Return);
    waitUntil([&] { return cardIn(panel) != nullptr && !cardIn(panel)->summary().isWithoutSummary(); });
    // The card learns of the stored summary from the database, which may tell
    // it before the engine hears back from the same write.
    waitUntil([&] { return !summaryEngine->recordedFailureCause(meeting.id()); });
    EXPECT_FALSE(summaryEngine->recordedFailureCause(meeting.id()));
}

namespace kavro {
namespace {

// The layout of the notice on the panel's only card, a failed meeting, for
// each cause the panel words, at each of `sizes`, given to `check`.
void forEachFailureNotice(DashboardTodayView& panel, std::initializer_list<TextSize> sizes,
                          const std::function<void(const SummaryCard&, const UnsummarizedNotice&,
                                                   const SummaryCardPainter::NoticeLayout&)>& check) {
    const QString heading = QStringLiteral("Kavro could not summarize this meeting.");
    for (const TextSize size : sizes) {
        setTextSize(panel, size);
        waitUntil([&] { return panel.cards().size() == 1 && textSize(*panel.cards().first()) == size; });
        QApplication::processEvents();
        const SummaryCard& card = *panel.cards().first();
        for (const char* cause :
             {ShellTexts::causeKeyRefused, ShellTexts::causeUnreachable, ShellTexts::causeTooSlow,
              ShellTexts::causeEmptyAnswer, ShellTexts::causeTranscriptMissing}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(size)) + " " + cause);
            const UnsummarizedNotice notice{false, true, heading, QString::fromLatin1(cause)};
            check(card, notice,
                  SummaryCardPainter::noticeLayout(card.summary(), {false, themeFile(card), size}, notice,
                                                   QSizeF(card.size())));
        }
    }
}

// A failed meeting whose title takes three lines, the day's only card, in
// the panel as short as the dashboard window lets it be: its card has room
// for the whole of what it says, whichever cause the panel words, at every
// text size (the title gives way).
TEST_F(TodayPanelTest, AFailedMeetingsCardHasRoomForWhyInTheShortestPanelAtEveryTextSize) {
    clock.advance(std::chrono::milliseconds(clock.now().msecsTo(kNow)));
    Summary meeting = at(QDateTime(kNow.date(), QTime(9, 0)), 400, SummaryType::meeting);
    meeting.setTitle(QStringLiteral("Quarterly Budget Review"));
    meeting.setContent({});
    save({meeting});
    const int shortest =
        static_cast<int>(LayoutConstants().dashboardMinHeight) - (DashboardView::kBandHeight + 1);
    DashboardTodayView& panel = open(1360, shortest, QStringLiteral("Ada"), summaryEngine.get());
    forEachFailureNotice(panel, {TextSize::small, TextSize::medium, TextSize::large},
                         [](const SummaryCard& card, const UnsummarizedNotice& notice,
                            const SummaryCardPainter::NoticeLayout& layout) {
                             EXPECT_FALSE(layout.cut)
                                 << "in a card of " << card.width() << "x" << card.height();
                             EXPECT_EQ(layout.detailLines.join(u' '), notice.detail);
                         });
}

// The same card in the dashboard's first window on a 1366 x 768 screen keeps
// two lines of its title beside the whole of why, so the user can tell which
// meeting failed: the notice's gaps tighten before the title drops a line.
TEST_F(TodayPanelTest, AFailedMeetingsCardKeepsTwoLinesOfItsTitleInTheFirstWindowOnALaptop) {
    clock.advance(std::chrono::milliseconds(clock.now().msecsTo(kNow)));
    Summary meeting = at(QDateTime(kNow.date(), QTime(9, 0)), 400, SummaryType::meeting);
    meeting.setTitle(QStringLiteral("Quarterly Budget Review"));
    meeting.setContent({});
    save({meeting});
    const LayoutConstants laptop = LayoutConstants::forScreenFrame(QSizeF(1366, 768));
    const int windowHeight = qRound(std::max(laptop.defaultMainWindowHeight, laptop.dashboardMinHeight));
    DashboardTodayView& panel =
        open(qRound(laptop.defaultMainWindowWidth), windowHeight - (DashboardView::kBandHeight + 1),
             QStringLiteral("Ada"), summaryEngine.get());
    forEachFailureNotice(panel, {TextSize::small, TextSize::medium},
                         [](const SummaryCard& card, const UnsummarizedNotice&,
                            const SummaryCardPainter::NoticeLayout& layout) {
                             EXPECT_FALSE(layout.cut)
                                 << "in a card of " << card.width() << "x" << card.height();
                             EXPECT_GE(layout.title.lines.size(), 2)
                                 << layout.title.lines.join(u'|').toStdString() << " in a card of "
                                 << card.width() << "x" << card.height();
                         });
}

} // namespace
} // namespace kavro
