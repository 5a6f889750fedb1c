// The Iris panel in each state, as it shows at the top right of a desktop:
// the offer pill at rest and hovered, the loading indicator at rest and
// hovered, a partial summary short and long (10,000 characters, scrolled to
// its end), the error view with Retry, with Cancel alone, and with a code,
// the finished summary short, long, with its chat open and at the large text
// size, the meeting prompt at two text sizes, and the recording notice.

#include "page_checks.h"
#include "screenshot_pages.h"

#include "foundation/app_notifications.h"
#include "foundation/clock.h"
#include "foundation/interval_timer.h"
#include "foundation/user_defaults.h"
#include "llm/hosted_chat_client.h"
#include "llm/llm_errors.h"
#include "llm/network_error.h"
#include "mediator/iris_manager.h"
#include "mediator/mediator.h"
#include "meetings/meetings_engine.h"
#include "meetings/speech_recognizer.h"
#include "platform/desktop_picture.h"
#include "platform/fake/fake_audio_capture.h"
#include "platform/fake/fake_microphone_use.h"
#include "platform/window_compositing.h"
#include "storage/sql_database.h"
#include "storage/vector_db.h"
#include "summarization/embedding_engine.h"
#include "summarization/summarization_errors.h"
#include "summarization/summary_engine.h"
#include "summarization/summary_pipeline.h"
#include "summarization/theme_id_provider.h"
#include "summarization_test_support.h"
#include "ui/cards/summary_chat_view.h"
#include "ui/design/scrim_scroll_view.h"
#include "ui/iris/available_summary_view.h"
#include "ui/iris/iris_root_view.h"
#include "ui/iris/loading_view.h"
#include "ui/iris/partial_summary_view.h"
#include "ui/iris/summarization_view.h"
#include "ui/iris/summarization_view_model.h"
#include "ui/iris/summary_start_memory.h"
#include "ui/shell/appearance_manager.h"
#include "ui/shell/floating_panel.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QNetworkReply>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <optional>
#include <stdexcept>
#include <system_error>

namespace kavro::screenshots {

namespace {

// The panel's collaborators and a desktop behind it; the page owns them all.
class IrisStage final : public QWidget {
public:
    // `panel`: the views in the real floating panel, on a desktop without a
    // compositor (a window of its own, drawn by panelPicture()); else in this stage.
    enum class Host { stage, panelWithoutCompositor };

    explicit IrisStage(const QString& title, TextSize textSize = TextSize::medium, Host host = Host::stage,
                       const QPalette& palette = QPalette())
        : m_previousData(qgetenv("XDG_DATA_HOME"))
        , m_defaults(m_folder.filePath(QStringLiteral("settings.json")))
        , m_engine(std::make_shared<SummaryEngine>(SummaryEngine::Environment{
              m_iris,
              [] { return currentPage(); },
              std::make_shared<const SummaryPipeline>(SummaryPipeline::Environment{
                  std::make_shared<test::ScriptedContentSource>(),
                  std::make_shared<test::ScriptedModelFactory>(std::make_shared<test::ModelScript>()),
                  m_database, m_themes, m_clock}),
              m_database,
              m_vectors,
              m_defaults,
              m_clock,
              {},
          }))
        , m_appearance(m_defaults, std::make_shared<FixedDesktopPicture>(std::nullopt),
                       [] { return std::nullopt; })
        , m_title(title) {
        markFixedTextSize(*this); // the stage paints only its own title
        m_defaults.registerAppDefaults();
        m_appearance.setTextSize(textSize);
        m_mediator.registerObject(m_engine);
        // The meetings engine keeps its recordings under the data folder: this stage's own.
        qputenv("XDG_DATA_HOME", m_folder.filePath(QStringLiteral("data")).toUtf8());
        m_meetings = std::make_shared<MeetingsEngine>(MeetingsEngine::Environment{
            .irisManager = m_iris,
            .defaults = m_defaults,
            .notifications = m_notifications,
            .microphoneUse = m_microphone,
            .audioCapture = m_capture,
            .languageModelFactory = m_model,
            .clock = m_clock,
            .makeRecognizer = [] { return std::unique_ptr<SpeechRecognizer>(); },
            .makeTimer = [] { return std::make_unique<ManualIntervalTimer>(); },
        });
        setAttribute(Qt::WA_TranslucentBackground);
        setFixedSize(640, 520);
        const LayoutConstants constants = LayoutConstants::forScreenFrame(QSizeF(900, 750));
        IrisEnvironment environment{m_iris,    *m_engine, m_appearance, m_notifications,
                                    constants, {},        m_memory};
        environment.database = &m_database;
        environment.chat = IrisChatServices{&m_vectors, &m_embeddings, m_model, std::chrono::hours(1)};
        environment.meetingsEngine = m_meetings.get();
        // The failures the settings can mend show the way there.
        environment.openModelSettings = [] {};
        // The notice stays up for the picture.
        environment.makeTimer = [] { return std::make_unique<ManualIntervalTimer>(); };
        if (host == Host::panelWithoutCompositor) {
            m_panel = std::make_unique<FloatingPanel>(
                [environment](QWidget* parent) { return new IrisRootView(environment, parent); },
                QRect(0, 0, static_cast<int>(constants.panelWidth), static_cast<int>(constants.panelHeight)),
                m_noCompositor);
            m_panel->setPalette(palette);
            m_panel->show();
            m_root = static_cast<IrisRootView*>(m_panel->content());
            return;
        }
        m_root = new IrisRootView(environment, this);
        m_root->move(width() - m_root->width(), 20);
    }
    ~IrisStage() override {
        if (m_panel)
            m_panel.reset();
        else
            delete m_root;
        qputenv("XDG_DATA_HOME", m_previousData);
    }

    // What the X server shows of the panel without a compositor: its shape,
    // over the desktop; a dashed line marks the window's bounds.
    [[nodiscard]] QImage panelPicture() const {
        QImage desktop(m_panel->size(), QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&desktop);
        paintDesktop(painter, desktop.rect());
        painter.setClipRegion(m_panel->visibleRegion());
        painter.drawPixmap(0, 0, m_panel->grab());
        painter.setClipping(false);
        painter.setPen(QPen(QColor(255, 255, 255, 160), 1.0, Qt::DashLine));
        painter.drawRect(desktop.rect().adjusted(0, 0, -1, -1));
        painter.end();
        return desktop;
    }
    Q_DISABLE_COPY_MOVE(IrisStage)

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

    // A summary the engine finished and stored: the panel shows it.
    void finish(const Summary& summary) {
        QEventLoop loop;
        auto task = store(&m_database, summary, &loop);
        QTimer::singleShot(2000, &loop, &QEventLoop::quit);
        loop.exec();
        show(IrisViewState::finishedSummary(makeViewableSummary(summary)));
    }

    [[nodiscard]] IrisRootView& root() const { return *m_root; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintDesktop(painter, rect());
        painter.fillRect(QRect(0, 0, width(), 20), QColor(20, 20, 20, 220));
        painter.setPen(Qt::white);
        painter.drawText(QRect(8, 0, width() - 16, 20), Qt::AlignVCenter | Qt::AlignLeft, m_title);
    }

private:
    static void paintDesktop(QPainter& painter, const QRect& area) {
        QLinearGradient sky(area.topLeft(), area.bottomRight());
        sky.setColorAt(0.0, QColor(38, 70, 150));
        sky.setColorAt(0.6, QColor(200, 110, 140));
        sky.setColorAt(1.0, QColor(250, 190, 120));
        painter.fillRect(area, sky);
    }
    static QCoro::Task<QUrl> currentPage() { co_return QUrl(QStringLiteral("https://example.com/solar")); }
    static QCoro::Task<void> store(SQLDatabase* database, Summary summary, QEventLoop* done) {
        QList<Summary> summaries;
        summaries.append(std::move(summary));
        co_await database->saveSummaries(std::move(summaries));
        done->quit();
    }

    QTemporaryDir m_folder;
    QByteArray m_previousData;
    platform::FakeMicrophoneUse m_microphone;
    platform::FakeAudioCapture m_capture;
    IrisManager m_iris;
    Mediator m_mediator{m_iris};
    UserDefaults m_defaults;
    SystemClock m_clock;
    std::shared_ptr<test::ScriptedModelFactory> m_model =
        std::make_shared<test::ScriptedModelFactory>(std::make_shared<test::ModelScript>());
    // The page the chat's summary was made from, for the chat to embed.
    std::shared_ptr<test::ScriptedContentSource> m_pages = [] {
        auto pages = std::make_shared<test::ScriptedContentSource>();
        pages->pages.insert(QUrl(QStringLiteral("https://example.com/solar")),
                            DownloadedContent{QStringLiteral("Solar"),
                                              QStringLiteral("Rooftop solar now costs less than grid power."),
                                              SummaryType::article});
        return pages;
    }();
    SQLDatabase m_database{SQLDatabaseOptions{true, {}, {}}};
    VectorDB m_vectors{m_model, VectorDBOptions{m_folder.filePath(QStringLiteral("vectors"))}};
    NextThemeIDProvider m_themes;
    std::shared_ptr<SummaryEngine> m_engine;
    AppearanceManager m_appearance;
    AppNotifications m_notifications;
    EmbeddingEngine m_embeddings{
        EmbeddingEngine::Environment{m_model, m_pages, m_vectors, m_database, m_defaults}};
    std::shared_ptr<MeetingsEngine> m_meetings;
    std::shared_ptr<SummaryStartMemory> m_memory = std::make_shared<SummaryStartMemory>();
    FixedWindowCompositing m_noCompositor{false};
    IrisRootView* m_root = nullptr;
    QString m_title;
    std::unique_ptr<FloatingPanel> m_panel;
};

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

Summary finished(SummaryType type, int sections, qint64 words) {
    QList<SummaryContentPiece> content;
    const QStringList lines{
        QStringLiteral("- Rooftop solar now costs less than grid power in most sunny regions."),
        QStringLiteral("- Storage closes the evening gap for a few hours at a time."),
        QStringLiteral("- Utilities are rewriting their tariffs to pay for the grid <b>itself</b>."),
    };
    const QStringList headers{QStringLiteral("Why it matters"), QStringLiteral("What changed"),
                              QStringLiteral("What comes next"), QStringLiteral("Who pays")};
    for (int i = 0; i < sections; ++i)
        content.append({headers[i % headers.size()], lines.join(u'\n')});
    QList<SummarySourcePiece> source;
    if (type == SummaryType::meeting)
        source = {{0, QStringLiteral("Speaker 1"), QStringLiteral("Hello everyone, shall we start?")},
                  {1250, QStringLiteral("Speaker 2"), QStringLiteral("Yes, the solar numbers first.")}};
    const QDateTime now = QDateTime::currentDateTimeUtc();
    return Summary(QStringLiteral("C2D5E4F1-0000-4000-8000-00000000000%1").arg(sections),
                   type == SummaryType::meeting ? QStringLiteral("Weekly sync")
                                                : QStringLiteral("The 50% drop in solar prices"),
                   std::move(content), std::move(source), QUrl(QStringLiteral("https://example.com/solar")),
                   type, now, 0, words, now, false);
}

ViewAppropriateError failure(ViewAppropriateError::Kind kind, std::exception_ptr error) {
    return ViewAppropriateError(kind, std::move(error));
}

using Setup = std::function<void(IrisStage&)>;

// A page of the panel at `textSize`, or at the look's size when none is given.
Page stagePage(const QString& name, const QString& title, Setup setup,
               std::optional<TextSize> textSize = std::nullopt) {
    return {name, [title, setup, textSize] {
                auto stage = std::make_unique<IrisStage>(title, textSize.value_or(currentLook().textSize));
                stage->QWidget::show();
                setup(*stage);
                play(450); // the cross-fade and the indicator's fade-in
                return std::unique_ptr<QWidget>(std::move(stage));
            }};
}

// The panel without a compositor in the current look: the offer, the loading
// indicator and a failed summary with its cause, side by side, each as the X
// server shows it (cut to its shape, opaque and dark).
Page noCompositorPage(const QString& name) {
    return {
        name, [] {
            const Look& look = currentLook();
            auto page =
                makePage(QStringLiteral("Iris panel without a compositor: offer, loading, failed summary"));
            const QPalette palette = pagePalette(look);
            const std::vector<IrisViewState> states{
                IrisViewState::summaryAvailable(),
                IrisViewState::generatingSummary(),
                IrisViewState::error(ViewAppropriateError(
                    ViewAppropriateError::Kind::summaryGenerationFailed,
                    std::make_exception_ptr(NetworkError(QStringLiteral("Connection refused"),
                                                         QNetworkReply::ConnectionRefusedError)))),
            };
            auto* row = new QHBoxLayout;
            for (const IrisViewState& state : states) {
                IrisStage stage(QString(), look.textSize, IrisStage::Host::panelWithoutCompositor, palette);
                stage.show(state);
                play(450);
                settle();
                const QImage picture = stage.panelPicture();
                // The top right corner, where the panel shows what it shows.
                auto* shot = new QLabel(page.get());
                shot->setPixmap(QPixmap::fromImage(picture.copy(picture.width() - 330, 0, 330, 260)));
                row->addWidget(shot);
            }
            pageLayout(*page)->addLayout(row);
            return page;
        }};
}

} // namespace

std::vector<Page> irisPages() {
    using Kind = ViewAppropriateError::Kind;
    return {
        noCompositorPage(QStringLiteral("iris_no_compositor")),
        stagePage(QStringLiteral("iris_error_cause_key"),
                  QStringLiteral("Failed summary: the key was refused; the settings and Retry"),
                  [](IrisStage& stage) {
                      stage.holdFailedOffer();
                      stage.show(IrisViewState::error(failure(
                          Kind::summaryGenerationFailed, std::make_exception_ptr(HostedAPIError(
                                                             401, QStringLiteral("Incorrect API key"))))));
                  }),
        stagePage(QStringLiteral("iris_error_no_model"),
                  QStringLiteral("Failed start: no key for the hosted service; the way to the settings"),
                  [](IrisStage& stage) {
                      stage.holdFailedOffer();
                      stage.show(IrisViewState::error(failure(Kind::summaryGenerationFailed,
                                                              std::make_exception_ptr(ModelUnavailableError(
                                                                  ModelUnavailableCase::hostedKeyMissing)))));
                  }),
        stagePage(QStringLiteral("iris_error_cause_network"),
                  QStringLiteral("Failed summary: the server cannot be reached; the settings and Retry"),
                  [](IrisStage& stage) {
                      stage.holdFailedOffer();
                      stage.show(IrisViewState::error(failure(
                          Kind::summaryGenerationFailed,
                          std::make_exception_ptr(NetworkError(QStringLiteral("Connection refused"),
                                                               QNetworkReply::ConnectionRefusedError)))));
                  }),
        stagePage(QStringLiteral("iris_error_cause_cut_off"),
                  QStringLiteral("Failed summary: the answer was cut off; Retry"),
                  [](IrisStage& stage) {
                      stage.holdFailedOffer();
                      stage.show(IrisViewState::error(failure(
                          Kind::summaryGenerationFailed, std::make_exception_ptr(NetworkError(
                                                             QStringLiteral("Connection closed"),
                                                             QNetworkReply::RemoteHostClosedError, true)))));
                  }),
        stagePage(QStringLiteral("iris_error_cause_server_failed"),
                  QStringLiteral("Failed summary: the server failed with 502; Retry"),
                  [](IrisStage& stage) {
                      stage.holdFailedOffer();
                      stage.show(IrisViewState::error(failure(
                          Kind::summaryGenerationFailed,
                          std::make_exception_ptr(HostedAPIError(502, QStringLiteral("Bad gateway"))))));
                  }),
        stagePage(QStringLiteral("iris_error_cause_empty"),
                  QStringLiteral("Failed summary: the model answered nothing; Retry"),
                  [](IrisStage& stage) {
                      stage.holdFailedOffer();
                      stage.show(IrisViewState::error(
                          failure(Kind::summaryGenerationFailed,
                                  std::make_exception_ptr(CSError(CSErrorCase::rawConversionFailed)))));
                  }),
        stagePage(QStringLiteral("iris_offer"), QStringLiteral("Offer"),
                  [](IrisStage& stage) { stage.show(IrisViewState::summaryAvailable()); }),
        stagePage(QStringLiteral("iris_offer_hover"), QStringLiteral("Offer, hovered: the close button"),
                  [](IrisStage& stage) {
                      stage.show(IrisViewState::summaryAvailable());
                      play(250);
                      hover(*stage.root().pageView());
                  }),
        stagePage(QStringLiteral("iris_loading"), QStringLiteral("Loading"),
                  [](IrisStage& stage) { stage.show(IrisViewState::generatingSummary()); }),
        stagePage(QStringLiteral("iris_loading_hover"), QStringLiteral("Loading, hovered: cancel"),
                  [](IrisStage& stage) {
                      stage.show(IrisViewState::generatingSummary());
                      play(250);
                      hover(*stage.root().pageView());
                  }),
        stagePage(QStringLiteral("iris_partial_short"),
                  QStringLiteral("Partial summary, short: the card fits it"),
                  [](IrisStage& stage) { stage.show(IrisViewState::generatingSummary(partial(0, 1))); }),
        stagePage(QStringLiteral("iris_partial_hover"),
                  QStringLiteral("Partial summary, hovered: the close button cancels it"),
                  [](IrisStage& stage) {
                      stage.show(IrisViewState::generatingSummary(partial(2, 1)));
                      play(250);
                      hover(*stage.root().pageView());
                  }),
        stagePage(QStringLiteral("iris_partial_long"),
                  QStringLiteral("Partial summary, 10,000 characters, scrolled to the end"),
                  [](IrisStage& stage) {
                      stage.show(IrisViewState::generatingSummary(partial(12, 3)));
                      play(250);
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
        stagePage(QStringLiteral("iris_finished_short"),
                  QStringLiteral("Finished summary, short: the card fits it"),
                  [](IrisStage& stage) { stage.finish(finished(SummaryType::article, 1, 1000)); }),
        stagePage(QStringLiteral("iris_finished_long"),
                  QStringLiteral("Finished summary, long: the card stops at its limit, the text scrolls"),
                  [](IrisStage& stage) { stage.finish(finished(SummaryType::article, 8, 2400)); }),
        stagePage(
            QStringLiteral("iris_finished_meeting_large"),
            QStringLiteral("Finished meeting summary, large text: the transcript switch"),
            [](IrisStage& stage) { stage.finish(finished(SummaryType::meeting, 2, 1000)); }, TextSize::large),
        stagePage(QStringLiteral("iris_finished_chat"),
                  QStringLiteral("Finished summary, the chat slid in (its page cannot be embedded here)"),
                  [](IrisStage& stage) {
                      stage.finish(finished(SummaryType::article, 3, 1000));
                      play(200);
                      auto* view = qobject_cast<SummarizationView*>(stage.root().pageView());
                      if (view == nullptr)
                          return;
                      view->model().openChat();
                      // The chat slides in on a spring: taken before it rests, the
                      // pane stands a point or two right of its place.
                      const auto rests = [view] {
                          const auto* chat = view->findChild<SummaryChatView*>();
                          return chat != nullptr && chat->parentWidget()->x() == 0;
                      };
                      waitUntil(rests);
                  }),
        stagePage(QStringLiteral("iris_meeting_prompt"), QStringLiteral("Meeting prompt"),
                  [](IrisStage& stage) { stage.show(IrisViewState::meetingStarted()); }),
        stagePage(
            QStringLiteral("iris_meeting_prompt_small"), QStringLiteral("Meeting prompt, small text"),
            [](IrisStage& stage) { stage.show(IrisViewState::meetingStarted()); }, TextSize::small),
        stagePage(QStringLiteral("iris_recording_notice"), QStringLiteral("Recording notice"),
                  [](IrisStage& stage) { stage.show(IrisViewState::recordingMeeting()); }),
    };
}

} // namespace kavro::screenshots
