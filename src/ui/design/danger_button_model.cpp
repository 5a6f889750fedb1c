#include "ui/design/danger_button_model.h"

#include "ui/design/motion.h"

namespace kavro {

std::optional<ClickStage> clickStageFromRawValue(int rawValue) {
    switch (rawValue) {
    case 0:
        return ClickStage::none;
    case 1:
        return ClickStage::areYouSure;
    case 2:
        return ClickStage::accepted;
    default:
        return std::nullopt;
    }
}

DangerButtonModel::DangerButtonModel(std::unique_ptr<IntervalTimer> returnTimer, QObject* parent)
    : QObject(parent)
    , m_returnTimer(std::move(returnTimer)) {}

DangerButtonModel::~DangerButtonModel() {
    m_returnTimer->stop();
}

std::chrono::milliseconds DangerButtonModel::returnDelay() {
    return Animation::standardSpring().logicalDuration() + kDangerButtonReturnDelay;
}

bool DangerButtonModel::press() {
    switch (m_stage) {
    case ClickStage::none:
        setStage(ClickStage::areYouSure);
        return false;
    case ClickStage::areYouSure:
        setStage(ClickStage::accepted);
        m_returnTimer->start(returnDelay(), [this] { returnToIdle(); });
        return true;
    case ClickStage::accepted:
        // Confirmed again: the action runs again. Its own return would come
        // after the one already running, which ends "Done." first.
        if (!m_returnTimer->isActive())
            m_returnTimer->start(returnDelay(), [this] { returnToIdle(); });
        return true;
    }
    return false;
}

void DangerButtonModel::cancel() {
    if (m_stage == ClickStage::areYouSure)
        setStage(ClickStage::none);
}

void DangerButtonModel::returnToIdle() {
    m_returnTimer->stop();
    if (m_stage == ClickStage::accepted)
        setStage(ClickStage::none);
}

void DangerButtonModel::setStage(ClickStage stage) {
    if (stage == m_stage)
        return;
    m_stage = stage;
    emit clickStageChanged(stage);
}

} // namespace kavro
