#include "ui/onboarding/intro_video.h"

#include "foundation/log.h"
#include "foundation/user_defaults.h"
#include "ui/onboarding/onboarding_texts.h"

namespace kavro {

IntroVideoModel::IntroVideoModel(UserDefaults& defaults, Timing timing, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_timing(timing)
    , m_showsIntro(!defaults.shownOnboardingVideo()) {
    m_stage = m_showsIntro ? IntroVideoStage::black : IntroVideoStage::gone;
    m_readyTimer.setSingleShot(true);
    m_holdTimer.setSingleShot(true);
    connect(&m_readyTimer, &QTimer::timeout, this, [this] { end(OnboardingTexts::introNeverReady.data()); });
    connect(&m_holdTimer, &QTimer::timeout, this, [this] { end(nullptr); });
}

IntroVideoModel::~IntroVideoModel() = default;

void IntroVideoModel::begin() {
    if (m_stage == IntroVideoStage::black && !m_readyTimer.isActive())
        m_readyTimer.start(m_timing.readyTimeout);
}

void IntroVideoModel::videoReady() {
    if (m_stage != IntroVideoStage::black)
        return;
    m_readyTimer.stop();
    setStage(IntroVideoStage::video);
    m_holdTimer.start(m_timing.hold);
}

void IntroVideoModel::videoFailed() {
    if (m_stage != IntroVideoStage::gone)
        end(OnboardingTexts::introFailed.data());
}

void IntroVideoModel::end(const char* reason) {
    if (m_stage == IntroVideoStage::gone)
        return;
    m_readyTimer.stop();
    m_holdTimer.stop();
    if (reason != nullptr)
        KLOG(LogLevel::kRecoverable, OnboardingTexts::introVideoGivenUp.toString(),
             QString::fromUtf8(reason));
    m_defaults.setShownOnboardingVideo(true);
    setStage(IntroVideoStage::gone);
}

void IntroVideoModel::setStage(IntroVideoStage stage) {
    if (stage == m_stage)
        return;
    m_stage = stage;
    emit stageChanged(stage);
}

} // namespace kavro
