// The Iris panel in each state, as it shows at the top right of a desktop:
// the offer pill at rest and hovered, the loading indicator at rest and
// hovered, a partial summary short and long (10,000 characters, scrolled to
// its end), and the error view with Retry, with Cancel alone, and with a code.

#include "screenshot_pages.h"

#include "foundation/app_notifications.h"
#include "foundation/clock.h"
#include "foundation/user_defaults.h"
#include "mediator/iris_manager.h"
#include "mediator/mediator.h"
#include "platform/desktop_picture.h"
#include "summarization/summary_engine.h"
#include "summarization_test_support.h"
#include "ui/design/scrim_scroll_view.h"
#include "ui/iris/available_summary_view.h"
#include "ui/iris/iris_root_view.h"
#include "ui/iris/loading_view.h"
#include "ui/iris/partial_summary_view.h"
#include "ui/iris/summary_start_memory.h"
#include "ui/shell/appearance_manager.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <stdexcept>
#include <system_error>

namespace kavro::screenshots {

namespace {

// The panel's collaborators and a desktop behind it; the page owns them all.
class IrisStage final : public QWidget {
public:
    explicit IrisStage(const QString& title)
        : m_defaults(m_folder.filePath(QStringLiteral("settings.json")))
        , m_engine(std::make_shared<SummaryEngine>(SummaryEngine::Environment{
              m_iris,
              [] { return currentPage(); },
              std::make_shared<test::ScriptedContentSource>(),
              std::make_shared<test::ScriptedModelFactory>(std::make_shared<test::ModelScript>()),
              m_defaults,
              m_clock,
              {},
              nullptr,
          }))
        , m_appearance(m_defaults, std::make_shared<FixedDesktopPicture>(std::nullopt),
                       [] { return std::nullopt; })
        , m_title(title) {
        m_defaults.registerAppDefaults();
        m_appearance.setTextSize(TextSize::medium);
        m_mediator.registerObject(m_engine);
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedSize(640, 520);
        const LayoutConstants constants = LayoutConstants::forScreenFrame(QSizeF(900, 750));
        m_root = new IrisRootView(
            IrisEnvironment{m_iris, *m_engine, m_appearance, m_notifications, constants, {}, m_memory}, this);
        m_root->move(width() - m_root->width(), 20);
    }

    void show(IrisViewState state) {
        QEventLoop loop;
        auto task = [](IrisManager& iris, IrisViewState next) -> QCoro::Task<void> {
            co_await iris.updateState(std::move(next));
        }(m_iris, std::move(state));
        QTimer::singleShot(0, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // An offer the engine holds whose start failed, so the error offers Retry.
    void holdFailedOffer() {
        QEventLoop loop;
        auto task = [](std::shared_ptr<SummaryEngine> engine, QEventLoop* done) -> QCoro::Task<void> {
            co_await engine->respondToStateChange(ClassificationChange{Classification::reading});
            done->quit();
        }(m_engine, &loop);
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        m_memory->remember(m_engine->currentHandler());
    }

    [[nodiscard]] IrisRootView& root() const { return *m_root; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient sky(0, 0, width(), height());
        sky.setColorAt(0.0, QColor(38, 70, 150));
        sky.setColorAt(0.6, QColor(200, 110, 140));
        sky.setColorAt(1.0, QColor(250, 190, 120));
        painter.fillRect(rect(), sky);
        painter.fillRect(QRect(0, 0, width(), 20), QColor(20, 20, 20, 220));
        painter.setPen(Qt::white);
        painter.drawText(QRect(8, 0, width() - 16, 20), Qt::AlignVCenter | Qt::AlignLeft, m_title);
    }

private:
    static QCoro::Task<QUrl> currentPage() { co_return QUrl(QStringLiteral("https://example.com/solar")); }

    QTemporaryDir m_folder;
    IrisManager m_iris;
    Mediator m_mediator{m_iris};
    UserDefaults m_defaults;
    SystemClock m_clock;
    std::shared_ptr<SummaryEngine> m_engine;
    AppearanceManager m_appearance;
    AppNotifications m_notifications;
    std::shared_ptr<SummaryStartMemory> m_memory = std::make_shared<SummaryStartMemory>();
    IrisRootView* m_root = nullptr;
    QString m_title;
};

void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

std::shared_ptr<const ViewableSummary> partial(int pieces, int repeat) {
    QList<SummaryContentPiece> content;
    const QString sentence =
        QStringLiteral("Rooftop solar now costs less than grid power in most sunny regions, "
                       "and storage closes the evening gap. ");
    for (int i = 0; i < pieces; ++i) {
        QString text;
        for (int line = 0; line < 3; ++line)
            text += QStringLiteral("- ") + sentence.repeated(repeat).trimmed() + u'\n';
        content.append({QStringLiteral("Why it matters %1").arg(i + 1), text.trimmed()});
    }
    content.append({QStringLiteral("Being written"), QStringLiteral("- The model is still writ")});
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return makeViewableSummary(Summary(
        QStringLiteral("B1C4E3F0-0000-4000-8000-000000000001"),
        QStringLiteral("The 50% drop in solar prices: <b>what %1 means</b>"), std::move(content), {},
        QUrl(QStringLiteral("https://example.com/solar")), SummaryType::article, now, 0, 2400, now, false));
}

ViewAppropriateError failure(ViewAppropriateError::Kind kind, std::exception_ptr error) {
    return ViewAppropriateError(kind, std::move(error));
}

using Setup = std::function<void(IrisStage&)>;

Page stagePage(const QString& name, const QString& title, Setup setup) {
    return {name, [title, setup] {
                auto stage = std::make_unique<IrisStage>(title);
                stage->QWidget::show();
                setup(*stage);
                settle(450); // the cross-fade and the indicator's fade-in
                return std::unique_ptr<QWidget>(std::move(stage));
            }};
}

} // namespace

std::vector<Page> irisPages() {
    using Kind = ViewAppropriateError::Kind;
    return {
        stagePage(QStringLiteral("iris_offer"), QStringLiteral("Offer"),
                  [](IrisStage& stage) { stage.show(IrisViewState::summaryAvailable()); }),
        stagePage(QStringLiteral("iris_offer_hover"), QStringLiteral("Offer, hovered: the close button"),
                  [](IrisStage& stage) {
                      stage.show(IrisViewState::summaryAvailable());
                      settle(250);
                      hover(*stage.root().pageView());
                  }),
        stagePage(QStringLiteral("iris_loading"), QStringLiteral("Loading"),
                  [](IrisStage& stage) { stage.show(IrisViewState::generatingSummary()); }),
        stagePage(QStringLiteral("iris_loading_hover"), QStringLiteral("Loading, hovered: cancel"),
                  [](IrisStage& stage) {
                      stage.show(IrisViewState::generatingSummary());
                      settle(250);
                      hover(*stage.root().pageView());
                  }),
        stagePage(QStringLiteral("iris_partial_short"),
                  QStringLiteral("Partial summary, short: the card fits it"),
                  [](IrisStage& stage) { stage.show(IrisViewState::generatingSummary(partial(0, 1))); }),
        stagePage(QStringLiteral("iris_partial_long"),
                  QStringLiteral("Partial summary, 10,000 characters, scrolled to the end"),
                  [](IrisStage& stage) {
                      stage.show(IrisViewState::generatingSummary(partial(12, 3)));
                      settle(250);
                      if (auto* view = qobject_cast<PartialSummaryView*>(stage.root().pageView())) {
                          QScrollBar* bar = view->scrollView()->verticalScrollBar();
                          bar->setValue(bar->maximum());
                      }
                  }),
        stagePage(QStringLiteral("iris_error_retry"), QStringLiteral("Failed start: Retry and Cancel"),
                  [](IrisStage& stage) {
                      stage.holdFailedOffer();
                      stage.show(IrisViewState::error(
                          failure(Kind::summaryGenerationFailed,
                                  std::make_exception_ptr(std::runtime_error("no browser in front")))));
                  }),
        stagePage(QStringLiteral("iris_error_meeting"), QStringLiteral("Meeting failure: Cancel alone"),
                  [](IrisStage& stage) {
                      stage.show(IrisViewState::error(
                          failure(Kind::meetingsFailed, std::make_exception_ptr(std::system_error(
                                                            -1009, std::generic_category(), "offline")))));
                  }),
        stagePage(QStringLiteral("iris_error_chat"), QStringLiteral("Chat failure: the code twice"),
                  [](IrisStage& stage) {
                      stage.show(IrisViewState::error(failure(
                          Kind::chatGenerationFailed, std::make_exception_ptr(std::runtime_error("?")))));
                  }),
    };
}

} // namespace kavro::screenshots
