#pragma once

// The dashboard window over the real stores: the summary database on a
// temporary file, the vector store and the engines over the loopback model
// server, a settings file. Keys reach it as the application delivers them
// (QTest events through the application's event filters); the panel choice
// is read back from the settings file.

#include "chat/hybrid_chatter.h"
#include "dashboard_engines_fixture.h"
#include "foundation/settings_keys.h"
#include "platform/desktop_picture.h"
#include "support/window_waits.h"
#include "ui/dashboard/dashboard_view.h"
#include "ui/design/switchers.h"
#include "ui/shell/appearance_manager.h"

#include <QApplication>
#include <QJsonObject>
#include <QLabel>
#include <QTest>

#include <functional>
#include <memory>

namespace kavro::test {

struct RecordedEvent {
    QString name;
    QJsonObject properties;
};

class DashboardViewTest : public DashboardEnginesTest {
protected:
    void SetUp() override {
        DashboardTest::SetUp();
        startEngines([] { return noPage(); });
        appearance = std::make_unique<AppearanceManager>(
            *defaults, std::make_shared<FixedDesktopPicture>(std::nullopt), [] { return std::nullopt; });
    }

    void TearDown() override {
        view.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        appearance.reset();
        DashboardEnginesTest::TearDown();
    }

    static QCoro::Task<QUrl> noPage() { co_return QUrl(); }

    [[nodiscard]] DashboardEnvironment dashboardEnvironment() {
        SearchPopup::Environment search;
        search.database = database.get();
        search.makeChatter = searchChatterFactory({*vectors, peer->factory, &notifications, &providers});
        search.providers = &providers;
        search.suggestions = &EmbeddingEngine::getSavedChatSuggestionsIfAvailable;
        return DashboardEnvironment{
            .database = *database,
            .defaults = *defaults,
            .appearance = *appearance,
            .today =
                DashboardTodayEnvironment{
                    .database = *database,
                    .queue = ImportQueueEnvironment{.importer = makeImporter(
                                                        makePipeline(*database, *appearance, source)),
                                                    .notifications = notifications,
                                                    .analytics = {}},
                    .appearance = *appearance,
                    .providers = &providers,
                    .browser = nullptr,
                    .firstName = QStringLiteral("Ada"),
                    .now = todayNow,
                    .summaryEngine = summaryEngine.get(),
                },
            .summaries = environment(),
            .expanded = ExpandedSummaryEnvironment{*database,
                                                   *summaryEngine,
                                                   *vectors,
                                                   *appearance,
                                                   notifications,
                                                   *embedding,
                                                   peer->factory,
                                                   {},
                                                   {}},
            .search = search,
            .smartTasks = SmartTaskEnvironment{*defaults, notifications, {}},
            .analytics =
                [this](const QString& event, const QJsonObject& properties) {
                    recorded.append({event, properties});
                },
            .settingsVisible = [this] { return settingsVisible; },
            .setSettingsVisible = [this](bool visible) { settingsVisible = visible; },
            .openBugReporter = [this] { ++bugReports; },
        };
    }

    DashboardView& makeView() {
        view = std::make_unique<DashboardView>(dashboardEnvironment());
        view->resize(1200, 800);
        view->show();
        EXPECT_TRUE(kavro::test::waitForExposed(view.get()));
        return *view;
    }

    [[nodiscard]] QStringList switcherLabels() const {
        QStringList labels;
        for (int i = 0; i < view->switcher().optionCount(); ++i)
            labels.append(static_cast<QLabel&>(view->switcher().button(i).option()).text());
        return labels;
    }
    // The labels drawn black: the chosen panel's.
    [[nodiscard]] QStringList blackLabels() const {
        QStringList labels;
        for (int i = 0; i < view->switcher().optionCount(); ++i) {
            auto& label = static_cast<QLabel&>(view->switcher().button(i).option());
            if (label.palette().color(QPalette::WindowText) == QColor(Qt::black))
                labels.append(label.text());
        }
        return labels;
    }
    // What the settings file holds under "selectedView".
    [[nodiscard]] QVariant storedView() const {
        defaults->sync();
        UserDefaults reread(folder->filePath(QStringLiteral("settings.json")));
        return reread.value(ViewKey::selectedView);
    }

    // Tab (or Shift+Tab) pressed and released where the keyboard sends it: to
    // the focused widget, else to the window.
    void pressTab(bool forward = true) {
        QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : view.get();
        QTest::keyClick(target, forward ? Qt::Key_Tab : Qt::Key_Backtab,
                        forward ? Qt::NoModifier : Qt::ShiftModifier);
    }
    // Tab pressed and released on the last control of the toolbar and the panel shown.
    void tabPastTheLastControl() {
        view->tabOrder().back()->setFocus(Qt::TabFocusReason);
        pressTab();
    }
    // No control has the focus: it rests on the window.
    static void restFocusOnWindow() {
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
    }
    // A key pressed and released where the keyboard sends it.
    void pressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* target = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : view.get();
        QTest::keyClick(target, key, modifiers);
    }

    // The present moment of the Today panel; empty: the system clock.
    std::function<QDateTime()> todayNow;
    RetrievalProviderSlot providers;
    std::unique_ptr<AppearanceManager> appearance;
    std::unique_ptr<DashboardView> view;
    QList<RecordedEvent> recorded;
    bool settingsVisible = false;
    int bugReports = 0;
};

} // namespace kavro::test
