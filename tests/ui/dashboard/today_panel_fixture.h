#pragma once

// The Today panel's tests' world: the dashboard engines over the loopback
// model peer, an appearance manager, a retrieval-provider slot and a browser
// that records what it is asked to open, and the panel opened at a chosen
// size, dated on a fixed afternoon.

#include "dashboard_engines_fixture.h"
#include "support/window_waits.h"

#include "chat/retrieval_provider.h"
#include "llm/language_model_factory.h"
#include "llm/model_readiness.h"
#include "platform/desktop_picture.h"
#include "platform/fake/fake_url_opener.h"
#include "ui/dashboard/dashboard_today_view.h"
#include "ui/dashboard/kavro_logo_buttons.h"
#include "ui/design/styled_button.h"
#include "ui/shell/appearance_manager.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QTest>

#include <functional>
#include <memory>
#include <optional>

namespace kavro::test {

// Wednesday afternoon, so the day before and the day's first minute are in the same week
// whichever weekday the locale starts weeks on.
inline const QDateTime kNow(QDate(2026, 12, 16), QTime(15, 0));

class TodayPanelTest : public DashboardEnginesTest {
protected:
    void SetUp() override {
        DashboardTest::SetUp();
        startEngines([]() -> QCoro::Task<QUrl> { co_return QUrl(); });
        appearance = std::make_unique<AppearanceManager>(
            *defaults, std::make_shared<FixedDesktopPicture>(std::nullopt), [] { return std::nullopt; });
        providers = std::make_unique<RetrievalProviderSlot>(&notifications);
    }

    void TearDown() override {
        view.reset();
        providers.reset();
        appearance.reset();
        DashboardEnginesTest::TearDown();
    }

    DashboardTodayView& open(int width = 1000, int height = 800, QString firstName = QStringLiteral("Ada"),
                             SummaryEngine* engine = nullptr) {
        view = std::make_unique<DashboardTodayView>(DashboardTodayEnvironment{
            .database = *database,
            .queue = {.importer = makeImporter(
                          importModels ? std::make_shared<const SummaryPipeline>(SummaryPipeline::Environment{
                                             source, importModels, *database, *appearance, clock})
                                       : makePipeline(*database, *appearance, source)),
                      .notifications = notifications,
                      .analytics = [this](const QString& event) { events.append(event); }},
            .appearance = *appearance,
            .providers = providers.get(),
            .browser = &browser,
            .firstName = std::move(firstName),
            .now = [] { return kNow; },
            .summaryEngine = engine,
            .modelReadiness = readiness,
            .openModelSettings = openModelSettings,
        });
        view->resize(width, height);
        view->show();
        EXPECT_TRUE(kavro::test::waitForExposed(view.get()));
        return *view;
    }

    static Summary at(const QDateTime& date, qint64 words = 250, SummaryType type = SummaryType::article) {
        Summary s = summary(date.toString(Qt::ISODate), type, 1, words);
        s.setDate(date);
        s.setUserModificationDate(date);
        return s;
    }

    void remove(const QList<Summary>& summaries) {
        QStringList ids;
        for (const Summary& s : summaries)
            ids.append(s.id());
        await(database->deleteSummaries(ids));
    }

    [[nodiscard]] bool sideButtonsShown() const {
        return view->sideControls().uploadButton()->testAttribute(Qt::WA_TransparentForMouseEvents) == false;
    }

    void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }
    // Through the window, as a real press arrives, so the application's event filters see it.
    void clickInWindow(QWidget* widget, std::optional<QPoint> at = std::nullopt) {
        const QPoint point = widget->mapTo(widget->window(), at.value_or(widget->rect().center()));
        QTest::mouseClick(widget->window()->windowHandle(), Qt::LeftButton, {}, point);
    }

    std::unique_ptr<AppearanceManager> appearance;
    std::unique_ptr<RetrievalProviderSlot> providers;
    FakeUrlOpener browser;
    ModelReadiness* readiness = nullptr;
    std::function<void()> openModelSettings;
    // The models of the imports; none: the loopback model.
    std::shared_ptr<const LanguageModelFactory> importModels;
    std::unique_ptr<DashboardTodayView> view;
};

} // namespace kavro::test
