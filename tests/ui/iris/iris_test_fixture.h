#pragma once

// A real summary engine behind the Iris panel (summary_engine_fixture.h), the
// appearance manager on its settings, and the application notifications with
// every post recorded.

#include "foundation/app_notifications.h"
#include "foundation/clock.h"
#include "foundation/interval_timer.h"
#include "foundation/user_defaults.h"
#include "mediator/iris_manager.h"
#include "mediator/mediator.h"
#include "mediator/viewable_summary.h"
#include "platform/desktop_picture.h"
#include "storage/sql_database.h"
#include "summarization/summary_engine.h"
#include "summarization/theme_id_provider.h"
#include "summary_engine_fixture.h"
#include "support/test_support.h"
#include "ui/iris/iris_environment.h"
#include "ui/iris/summary_start_memory.h"
#include "ui/shell/appearance_manager.h"

#include <QTemporaryDir>
#include <QUuid>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

namespace kavro::test {

// A summary being written: `pieces` so far, under `title`.
inline std::shared_ptr<const ViewableSummary> partial(const QString& title,
                                                      QList<SummaryContentPiece> pieces) {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return makeViewableSummary(Summary(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(), title,
                                       std::move(pieces), {}, QUrl(QStringLiteral("https://example.com")),
                                       SummaryType::article, now, 0, 100, now, false));
}

class IrisFixture : public SummaryEngineFixture {
protected:
    struct Post {
        QString name;
        QVariant object;
        friend bool operator==(const Post&, const Post&) = default;
    };
    struct Capture {
        QString event;
        QVariantMap properties;
    };

    void SetUp() override {
        defaults.registerAppDefaults();
        source->pages.insert(page,
                             DownloadedContent{QStringLiteral("Solar"), QStringLiteral("Sun power is cheap"),
                                               SummaryType::article});
        startEngine([this] { return lookUp(this); },
                    [] { return std::unique_ptr<IntervalTimer>(std::make_unique<ManualIntervalTimer>()); });
        for (const char* name :
             {AppNotificationName::resetIrisPosition, AppNotificationName::invalidatePanelShadow,
              AppNotificationName::summaryCreated, AppNotificationName::setPanelMovable}) {
            const QString key = QString::fromLatin1(name);
            notifications.observe(key, &notifications, [this, key](const QVariant& object) {
                posts.push_back({key, object});
            });
        }
    }

    static QCoro::Task<QUrl> lookUp(IrisFixture* test) {
        if (test->lookupFails)
            throw std::runtime_error("no browser in front");
        co_return test->page;
    }

    [[nodiscard]] IrisEnvironment environment() {
        return IrisEnvironment{iris,
                               *engine,
                               appearance,
                               notifications,
                               constants,
                               [this](const QString& event, const QVariantMap& properties) {
                                   captures.push_back({event, properties});
                               },
                               startMemory};
    }

    // The engine offers the page, as when the user reads it.
    void offer() {
        ASSERT_TRUE(await(engine->respondToStateChange(ClassificationChange{Classification::reading})));
        ASSERT_EQ(iris.irisViewState().kind(), IrisViewState::Case::summaryAvailable);
    }
    [[nodiscard]] IrisViewState::Case irisCase() const { return iris.irisViewState().kind(); }

    const QUrl page{QStringLiteral("https://example.com/solar")};
    AppearanceManager appearance{defaults, std::make_shared<FixedDesktopPicture>(std::nullopt),
                                 [] { return std::nullopt; }};
    AppNotifications notifications;
    LayoutConstants constants = LayoutConstants::forScreenFrame(QSizeF(1440, 900));
    std::shared_ptr<SummaryStartMemory> startMemory = std::make_shared<SummaryStartMemory>();
    bool lookupFails = false;
    std::vector<Post> posts;
    std::vector<Capture> captures;
};

} // namespace kavro::test
