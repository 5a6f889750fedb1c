// The smart-tasks teaser joins the waiting list through the real backend
// client over a loopback peer that speaks the backend's remote-procedure
// route, with a signed-in user's session in a memory secret store. The flag
// is read back from the settings file.

#include "ui/dashboard/smart_task_view.h"

#include "backend/backend_texts.h"
#include "backend/supabase_client.h"
#include "foundation/app_notifications.h"
#include "foundation/secret_store.h"
#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "support/loopback_listener.h"
#include "support/test_support.h"
#include "ui/dashboard/dashboard_texts.h"
#include "ui/design/styled_button.h"
#include "ui/symbols/symbol_view.h"
#include "ui_test_support.h"

#include <httplib.h>

#include <QFontInfo>
#include <QGraphicsOpacityEffect>
#include <QJsonDocument>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

using namespace kavro;
using namespace kavro::test;
using namespace std::chrono_literals;

namespace {

constexpr const char* kClientKey = "test-client-key";
constexpr const char* kAccessToken = "access-token-of-ada";

// The backend's remote procedures: answers `status`, after the test opens the
// gate when it is held, and records the procedures called with their tokens.
class WaitlistPeer final {
public:
    WaitlistPeer() {
        m_server.Post(R"(/rest/v1/rpc/([A-Za-z_]+))", [this](const httplib::Request& request,
                                                             httplib::Response& response) {
            std::unique_lock lock(m_mutex);
            m_calls.push_back({request.matches[1].str(), request.get_header_value("Authorization"),
                               request.get_header_value("apikey"), request.body});
            m_gate.wait(lock, [this] { return !m_held || m_stopping; });
            response.status = m_status;
            response.set_content(m_status == 200 ? "null" : R"({"message":"the waiting list is closed"})",
                                 "application/json");
        });
        m_port = m_listener.start(m_server, "the waiting-list peer");
    }
    ~WaitlistPeer() { stop(); }
    WaitlistPeer(const WaitlistPeer&) = delete;
    WaitlistPeer& operator=(const WaitlistPeer&) = delete;

    struct Call {
        std::string procedure;
        std::string authorization;
        std::string apikey;
        std::string body;
    };

    [[nodiscard]] QString baseURL() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    void answer(int status) {
        std::lock_guard lock(m_mutex);
        m_status = status;
    }
    void hold(bool held) {
        {
            std::lock_guard lock(m_mutex);
            m_held = held;
        }
        m_gate.notify_all();
    }
    [[nodiscard]] std::vector<Call> calls() const {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // Stops listening: the port is closed from then on.
    void stop() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_gate.notify_all();
        m_listener.stop();
    }

private:
    httplib::Server m_server;
    mutable std::mutex m_mutex;
    std::condition_variable m_gate;
    std::vector<Call> m_calls;
    int m_status = 200;
    bool m_held = false;
    bool m_stopping = false;
    int m_port = 0;
    LoopbackListener m_listener; // last: it stops before the state its handlers use goes
};

class SmartTaskViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        await(secrets.write(QStringLiteral("backend-key"), QString::fromLatin1(kClientKey)));
        backend = std::make_unique<SupabaseClient>(
            SupabaseClient::Configuration{.projectURL = peer.baseURL(), .secrets = &secrets, .timeout = 10s});
        notifications.observe(
            QString::fromLatin1(AppNotificationName::dispatchPillView), &notifications,
            [this](const QVariant& object) { pills.append(object.value<NotificationConfig>()); });
    }

    void signIn() {
        BackendSession session{QString::fromLatin1(kAccessToken), QStringLiteral("refresh"),
                               QDateTime::currentDateTimeUtc().addSecs(3600),
                               BackendUser{QUuid::createUuid(), QStringLiteral("ada@example.com")}};
        await(
            secrets.write(QString(BackendTexts::sessionSecretName),
                          QString::fromUtf8(QJsonDocument(session.toJson()).toJson(QJsonDocument::Compact))));
    }

    [[nodiscard]] SmartTaskEnvironment environment() {
        return {*defaults, notifications,
                [this] { return backend->rpc(QString(BackendTexts::joinSmartTasksWaitlistProcedure), {}); }};
    }

    SmartTaskNotifyView& makeView() {
        view = std::make_unique<SmartTaskView>(environment());
        view->resize(900, 700);
        view->show();
        return view->notifyView();
    }

    // Presses "Notify Me" and waits for the request to end.
    void pressAndWait(SmartTaskNotifyView& teaser) {
        QSignalSpy finished(&teaser, &SmartTaskNotifyView::joinFinished);
        teaser.notifyButton().click();
        waitUntil([&] { return finished.count() == 1; }, 20s);
    }

    [[nodiscard]] bool storedFlag() const {
        defaults->sync();
        UserDefaults reread(settingsFile());
        return reread.boolValue(ViewKey::isNotifiedForSmartTask);
    }
    [[nodiscard]] QString settingsFile() const { return folder.filePath(QStringLiteral("settings.json")); }
    [[nodiscard]] static qreal opacityOf(const QWidget& widget) {
        const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(widget.graphicsEffect());
        return effect != nullptr ? effect->opacity() : 1.0;
    }

    QTemporaryDir folder;
    std::unique_ptr<UserDefaults> defaults = std::make_unique<UserDefaults>(settingsFile());
    WaitlistPeer peer;
    MemorySecretStore secrets;
    std::unique_ptr<SupabaseClient> backend;
    AppNotifications notifications;
    QList<NotificationConfig> pills;
    std::unique_ptr<SmartTaskView> view;
};

// An accepted request: the button is disabled while it runs, then the flag is
// stored, the confirmation pill posted, and the button stays disabled, dimmed
// and checked, also in a teaser built afresh (as after a relaunch), which
// makes no second request.
TEST_F(SmartTaskViewTest, AnAcceptedRequestMarksTheUserAsNotifiedForGood) {
    signIn();
    SmartTaskNotifyView& teaser = makeView();
    EXPECT_TRUE(teaser.notifyButton().isEnabled());
    EXPECT_FALSE(teaser.checkmark().isVisible());

    peer.hold(true);
    QSignalSpy finished(&teaser, &SmartTaskNotifyView::joinFinished);
    teaser.notifyButton().click();
    waitUntil([&] { return peer.calls().size() == 1; });
    EXPECT_FALSE(teaser.notifyButton().isEnabled());
    EXPECT_TRUE(teaser.isJoining());
    EXPECT_FALSE(storedFlag());
    EXPECT_TRUE(pills.isEmpty());
    teaser.notifyButton().click(); // ignored while the request runs
    peer.hold(false);
    waitUntil([&] { return finished.count() == 1; }, 20s);

    const auto calls = peer.calls();
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].procedure, "join_smart_tasks_waitlist");
    EXPECT_EQ(calls[0].authorization, std::string("Bearer ") + kAccessToken);
    EXPECT_EQ(calls[0].apikey, kClientKey);
    EXPECT_EQ(calls[0].body, "{}");

    EXPECT_TRUE(teaser.isNotifiedForSmartTask());
    EXPECT_TRUE(storedFlag());
    ASSERT_EQ(pills.size(), 1);
    EXPECT_EQ(pills[0].message, QStringLiteral("You're in. You'll be notified when smart tasks releases."));
    EXPECT_EQ(pills[0].state, NotificationState::notify);
    EXPECT_EQ(pills[0].lifetime, 5.0);
    EXPECT_FALSE(pills[0].waitUntilDuplicate);
    EXPECT_TRUE(pills[0].duplicateID.isEmpty());
    EXPECT_FALSE(teaser.notifyButton().isEnabled());
    EXPECT_TRUE(teaser.checkmark().isVisible());
    EXPECT_DOUBLE_EQ(opacityOf(teaser.notifyButton()), 0.5);

    // A relaunch: a new settings object over the same file, a new teaser.
    view.reset();
    defaults = std::make_unique<UserDefaults>(settingsFile());
    SmartTaskNotifyView& again = makeView();
    EXPECT_FALSE(again.notifyButton().isEnabled());
    EXPECT_TRUE(again.checkmark().isVisible());
    EXPECT_DOUBLE_EQ(opacityOf(again.notifyButton()), 0.5);
    again.joinWaitlist();
    EXPECT_FALSE(again.isJoining());
    EXPECT_EQ(peer.calls().size(), 1U);
}

// The heading and the pitch are faint black by design; in the dark palette
// they take the window's light text, and in both they stay readable: 4.5:1,
// or 3:1 for text of 18 px and more.
TEST_F(SmartTaskViewTest, ItsTextsReadOnLightAndDarkWindows) {
    SmartTaskNotifyView& teaser = makeView();
    for (const DesktopPalette& p : {kLightDesktop, kDarkDesktop}) {
        view->setPalette(p.palette());
        for (const QString& text :
             {QString(DashboardTexts::smartTasksAre), QString(DashboardTexts::comingSoon),
              QString(DashboardTexts::smartTasksPitch)}) {
            QLabel* label = nullptr;
            for (QLabel* candidate : teaser.findChildren<QLabel*>())
                if (candidate->text() == text)
                    label = candidate;
            ASSERT_NE(label, nullptr) << text.toStdString();
            const double needed = QFontInfo(label->font()).pixelSize() >= 18 ? 3.0 : 4.5;
            EXPECT_GE(drawnContrast(*label, p.window), needed) << p.name << ": " << text.toStdString();
        }
    }
}

// A request that fails: an error pill with the failure's sentence, the flag
// left false, and the button ready for another try, which can succeed.
struct FailureCase {
    const char* name;
    bool signedIn;
    int status;      // the peer's answer
    bool portClosed; // nobody listens
};

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

class SmartTaskFailureTest : public SmartTaskViewTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(SmartTaskFailureTest, AFailedRequestPostsAnErrorAndLeavesTheButtonReady) {
    const FailureCase& c = GetParam();
    if (c.signedIn)
        signIn();
    peer.answer(c.status);
    if (c.portClosed)
        peer.stop();
    SmartTaskNotifyView& teaser = makeView();
    pressAndWait(teaser);

    ASSERT_EQ(pills.size(), 1);
    EXPECT_EQ(pills[0].state, NotificationState::error);
    EXPECT_EQ(pills[0].lifetime, 5.0);
    EXPECT_FALSE(pills[0].message.isEmpty());
    EXPECT_NE(pills[0].message, QString(DashboardTexts::joinedWaitlist));
    EXPECT_FALSE(teaser.isNotifiedForSmartTask());
    EXPECT_FALSE(storedFlag());
    EXPECT_TRUE(teaser.notifyButton().isEnabled());
    EXPECT_FALSE(teaser.checkmark().isVisible());
    EXPECT_DOUBLE_EQ(opacityOf(teaser.notifyButton()), 1.0);

    if (c.portClosed)
        return;
    // The backend accepts the next try.
    signIn();
    backend = std::make_unique<SupabaseClient>(
        SupabaseClient::Configuration{.projectURL = peer.baseURL(), .secrets = &secrets, .timeout = 10s});
    peer.answer(200);
    pressAndWait(teaser);
    EXPECT_TRUE(storedFlag());
    EXPECT_EQ(pills.size(), 2);
    EXPECT_EQ(pills.last().state, NotificationState::notify);
}

INSTANTIATE_TEST_SUITE_P(Failures, SmartTaskFailureTest,
                         ::testing::Values(FailureCase{"backendRefuses", true, 500, false},
                                           FailureCase{"notSignedIn", false, 200, false},
                                           FailureCase{"portClosed", true, 200, true}),
                         [](const ::testing::TestParamInfo<FailureCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
