#include "ui/onboarding/onboarding_window.h"

#include "backend/authentication_client.h"
#include "foundation/interval_timer.h"
#include "ui/design/animated_value.h"
#include "ui/design/color.h"
#include "ui/design/cross_fade.h"
#include "ui/design/layer_effect.h"
#include "ui/design/scrim_scroll_view.h"
#include "ui/onboarding/card_onboarding_model.h"
#include "ui/onboarding/card_onboarding_view.h"
#include "ui/onboarding/onboarding_card.h"
#include "ui/onboarding/onboarding_look.h"
#include "ui/onboarding/onboarding_step.h"
#include "ui/onboarding/onboarding_texts.h"
#include "ui/onboarding/permissions_step_model.h"
#include "ui/onboarding/permissions_view.h"
#include "ui/onboarding/product_feature_page.h"
#include "ui/onboarding/sign_in_view.h"
#include "ui/onboarding/top_band.h"

#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace kavro {

namespace {

constexpr qreal kInterItemSpacing = 32.0;
constexpr qreal kLastBentoItemToHeightRatio = 0.4;

// Replaces what a layout holds by `page` (the old page goes once its events are done).
void swapPage(QPointer<QWidget>& current, QWidget* page, QLayout& layout) {
    if (current) {
        current->hide();
        current->deleteLater();
    }
    current = page;
    if (page != nullptr) {
        layout.addWidget(page);
        page->show();
    }
}

} // namespace

namespace {

// The pale grey over the intro clip while it is not ready yet.
class IntroCover final : public QWidget {
public:
    IntroCover(IntroVideoModel& intro, QWidget* parent)
        : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        connect(&intro, &IntroVideoModel::stageChanged, this,
                [this](IntroVideoStage stage) { setVisible(stage == IntroVideoStage::black); });
        setVisible(intro.stage() == IntroVideoStage::black);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), Color::paleGray.resolve(palette()));
    }
};

} // namespace

// The intro clip over the whole view, covered until it is ready, faded out at its end.
class OnboardingView::IntroLayer final : public QWidget {
public:
    IntroLayer(IntroVideoModel& intro, const VideoLibrary& videos, QWidget* parent)
        : QWidget(parent)
        , m_intro(intro)
        , m_opacity(1.0, this) {
        const QPointer<IntroVideoModel> guarded(&intro);
        m_video = new VideoPlayerView(
            OnboardingTexts::introVideo.toString(),
            [guarded] {
                if (guarded)
                    guarded->videoReady();
            },
            videos, this);
        m_cover = new IntroCover(intro, this);
        connect(&m_video->player(), &PlayerView::failed, &intro, &IntroVideoModel::videoFailed);
        connect(&m_opacity, &AnimatedValue::valueChanged, this, [this](qreal value) {
            layerEffect(*this).setOpacity(value);
            if (value <= 0.0)
                hide();
        });
        connect(&intro, &IntroVideoModel::stageChanged, this, [this](IntroVideoStage stage) {
            if (stage == IntroVideoStage::gone)
                m_opacity.animateTo(0.0, Animation::defaultAnimation());
        });
    }
    [[nodiscard]] bool hasClip() const { return m_video->player().hasPlayer(); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        m_video->setGeometry(rect());
        m_cover->setGeometry(rect());
    }

private:
    IntroVideoModel& m_intro;
    AnimatedValue m_opacity;
    VideoPlayerView* m_video;
    IntroCover* m_cover;
};

OnboardingView::OnboardingView(const OnboardingEnvironment& environment, OnboardingStageModel& stages,
                               QWidget* parent)
    : QWidget(parent)
    , m_environment(environment)
    , m_stages(stages)
    , m_intro(new IntroVideoModel(*environment.defaults, environment.introTiming, this)) {
    useOnboardingPalette(*this);
    // Band and scroller are placed by hand (resizeEvent): with a layout of its
    // own this view's layout would answer for its heightForWidth(), and a
    // scroller has none to give.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    m_band = new TopBand(this);
    connect(m_band, &TopBand::openWindowRequested, this, &OnboardingView::openWindowRequested);
    // What lies below the window's edge fades out there, as the design's scroll views do.
    m_scroller = new ScrimScrollView(ScrimEdge::bottom, Qt::Vertical | Qt::Horizontal, true, this);
    // A step cut by a small window shows that it goes on: a button under the
    // fold must not look like a page without one.
    m_scroller->setIndicatorsShownWhileScrollable(true);
    auto pageArea = std::make_unique<QWidget>();
    m_pageArea = pageArea.get();
    auto* pageLayout = new QVBoxLayout(m_pageArea);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    m_scroller->setContent(std::move(pageArea));
    // The scroller ends the chain of layouts: a page that needs another
    // height (a new step, a note shown) says so through this view.
    m_pageArea->installEventFilter(this);

    if (m_intro->showsIntro()) {
        m_introLayer = new IntroLayer(*m_intro, environment.videos, this);
        m_band->setToolbarVisible(false);
        connect(m_intro, &IntroVideoModel::stageChanged, this, [this](IntroVideoStage stage) {
            if (stage == IntroVideoStage::gone)
                m_band->setToolbarVisible(true);
        });
    }
    connect(&m_stages, &OnboardingStageModel::stageChanged, this, &OnboardingView::showStage);
    showStage(m_stages.stage());
}

OnboardingView::~OnboardingView() = default;

QWidget* OnboardingView::introLayer() const {
    return m_introLayer;
}

ProductFeatureBento* OnboardingView::productFeaturePage() const {
    return qobject_cast<ProductFeatureBento*>(m_page.data());
}

SignInView* OnboardingView::signInPage() const {
    return qobject_cast<SignInView*>(m_page.data());
}

PermissionsView* OnboardingView::permissionsPage() const {
    return qobject_cast<PermissionsView*>(m_page.data());
}

void OnboardingView::showStage(OnboardingStage stage) {
    QWidget* page = nullptr;
    QString title;
    OnboardingStageModel* stages = &m_stages;
    switch (stage) {
    case OnboardingStage::productFeature:
        page = new ProductFeatureBento(
            kInterItemSpacing, kLastBentoItemToHeightRatio,
            [stages = QPointer<OnboardingStageModel>(stages)] {
                if (stages)
                    stages->advance();
            },
            m_pageArea);
        break;
    case OnboardingStage::signIn:
        page = new SignInView(new SignInViewModel({.authentication = m_environment.authentication,
                                                   .providers = m_environment.providers,
                                                   .notifications = m_environment.notifications,
                                                   .makeProvider = m_environment.makeProvider}),
                              stages, m_pageArea);
        break;
    case OnboardingStage::integrationPermissions: {
        std::unique_ptr<IntervalTimer> timer =
            m_environment.makeTimer ? m_environment.makeTimer() : std::make_unique<QtIntervalTimer>();
        auto* model = new PermissionsStepModel(
            {.permissions = m_environment.permissions,
             .defaults = m_environment.defaults,
             .stages = stages,
             .timer = std::move(timer),
             .workspace = m_environment.workspace},
            {Permission::accessibility, Permission::screen, Permission::microphone}, /*showNotNow=*/false);
        page = new PermissionsView(
            model,
            {OnboardingTexts::permissionsTagline.toString(), OnboardingTexts::permissionsHeader.toString()},
            m_environment.videos, m_pageArea);
        title = OnboardingTexts::gettingStarted.toString();
        break;
    }
    case OnboardingStage::cardOnboardingStage:
    case OnboardingStage::completed:
        break;
    }
    // What a step asks the user to reach next is scrolled into view, where a
    // small screen put it under the fold: from the start and as it changes.
    auto* step = qobject_cast<OnboardingStep*>(page);
    if (step != nullptr)
        connect(step, &OnboardingStep::nextControlChanged, m_scroller,
                [scroller = m_scroller](QWidget* control) { scroller->bringIntoView(*control); });
    // Each step fades into the next with the standard spring.
    crossFade(*this, Animation::standardSpring(), [this, &title, page] {
        m_band->setTitle(title);
        swapPage(m_page, page, *m_pageArea->layout());
        // A step opens at its top, not where the user had scrolled the one before.
        m_scroller->verticalScrollBar()->setValue(0);
        m_scroller->horizontalScrollBar()->setValue(0);
    });
    if (step != nullptr && step->nextControl() != nullptr)
        m_scroller->bringIntoView(*step->nextControl());
}

int OnboardingView::heightForWidth(int width) const {
    int page = 0;
    if (m_page && m_page->isVisibleTo(m_pageArea)) {
        page = m_page->hasHeightForWidth() ? m_page->heightForWidth(width) : -1;
        page = std::max(page, m_page->minimumSizeHint().height());
    }
    return m_band->minimumHeight() + page;
}

bool OnboardingView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pageArea && event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QWidget::eventFilter(watched, event);
}

void OnboardingView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int band = m_band->minimumHeight();
    m_band->setGeometry(0, 0, width(), band);
    m_scroller->setGeometry(0, band, width(), std::max(0, height() - band));
    if (m_introLayer != nullptr) {
        m_introLayer->setGeometry(rect());
        m_introLayer->raise();
    }
}

void OnboardingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_introLayer == nullptr)
        return;
    m_introLayer->setGeometry(rect());
    m_introLayer->raise();
    m_intro->begin();
    if (!m_introLayer->hasClip())
        m_intro->videoFailed();
}

void OnboardingView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
}

// --- OnboardingWindow ---

OnboardingWindow::OnboardingWindow(OnboardingEnvironment environment, QWidget* parent)
    : QWidget(parent)
    , m_environment(std::move(environment)) {
    Q_ASSERT(m_environment.defaults != nullptr && m_environment.permissions != nullptr &&
             m_environment.authentication != nullptr && m_environment.providers != nullptr &&
             m_environment.browser != nullptr && m_environment.makeProvider);
    m_stages = new OnboardingStageModel({.defaults = m_environment.defaults,
                                         .analytics = m_environment.analytics,
                                         .notifications = m_environment.notifications},
                                        this);
    m_actions = std::make_unique<OnboardingCardActionRunner>(OnboardingCardActionRunner::Environment{
        .browser = m_environment.browser,
        .analytics = m_environment.analytics,
        .providers = m_environment.providers,
        .sampleArticle = {},
        .sampleVideo = {},
        .connectPage = m_environment.connectPage,
        .hasAccountService = m_environment.authentication->hasAccountService(),
        .notifications = m_environment.notifications});
    useOnboardingPalette(*this);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(m_stages, &OnboardingStageModel::stageChanged, this, &OnboardingWindow::showStage);
    showStage(m_stages->stage());
}

OnboardingWindow::~OnboardingWindow() = default;

OnboardingView* OnboardingWindow::onboardingView() const {
    return m_onboarding;
}

CardOnboardingView* OnboardingWindow::cardOnboardingView() const {
    return m_cards;
}

void OnboardingWindow::showStage(OnboardingStage stage) {
    // From the first steps to the tutorial cards and on, the pages cross-fade with the standard spring.
    crossFade(*this, Animation::standardSpring(), [this, stage] { swapStage(stage); });
}

void OnboardingWindow::swapStage(OnboardingStage stage) {
    if (stage <= OnboardingStage::integrationPermissions) {
        m_finished = false;
        if (m_cards) {
            m_cards->hide();
            m_cards->deleteLater();
        }
        if (!m_onboarding) {
            auto* view = new OnboardingView(m_environment, *m_stages, this);
            connect(view, &OnboardingView::openWindowRequested, this, &OnboardingWindow::openWindowRequested);
            QPointer<QWidget> none;
            swapPage(none, view, *layout());
            m_onboarding = view;
        }
        return;
    }
    if (m_onboarding) {
        m_onboarding->hide();
        m_onboarding->deleteLater();
        m_onboarding = nullptr;
    }
    if (stage == OnboardingStage::cardOnboardingStage) {
        if (m_cards)
            return;
        auto* model = new CardOnboardingModel(makeOnboardingCards(m_environment.userFirstName),
                                              m_environment.analytics);
        auto* view = new CardOnboardingView(model,
                                            {.actions = m_actions.get(),
                                             .notifications = m_environment.notifications,
                                             .videos = m_environment.videos},
                                            this);
        connect(view, &CardOnboardingView::openWindowRequested, this, &OnboardingWindow::openWindowRequested);
        connect(view, &CardOnboardingView::stageCompleted, m_stages, &OnboardingStageModel::advance);
        QPointer<QWidget> none;
        swapPage(none, view, *layout());
        m_cards = view;
        return;
    }
    if (m_cards) {
        m_cards->hide();
        m_cards->deleteLater();
        m_cards = nullptr;
    }
    if (!m_finished) {
        m_finished = true;
        // Queued, so a window built at the completed stage still reaches its owner's connection.
        QMetaObject::invokeMethod(this, &OnboardingWindow::finished, Qt::QueuedConnection);
    }
}

} // namespace kavro
