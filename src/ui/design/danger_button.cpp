#include "ui/design/danger_button.h"

#include "ui/design/design_texts.h"
#include "ui/design/frame_watcher.h"
#include "ui/design/layer_effect.h"

#include <QEvent>

#include <algorithm>
#include <cmath>

namespace kavro {
namespace {

QCoro::Task<void> nothingToDo() {
    co_return;
}

// The size a button of `style` takes with `label`.
QSize buttonSize(const ButtonStyle& style, const ButtonLabel& label, const QFont& font) {
    StyledButton probe(style, label);
    probe.setFont(font);
    return probe.sizeHint();
}

} // namespace

DangerButton::DangerButton(const QString& title, AsyncAction action, QWidget* parent,
                           std::unique_ptr<IntervalTimer> returnTimer)
    : DangerButton(ButtonLabel(title), std::move(action), parent, std::move(returnTimer)) {}

DangerButton::DangerButton(const ButtonLabel& label, AsyncAction action, QWidget* parent,
                           std::unique_ptr<IntervalTimer> returnTimer, const DangerButtonStyle& style)
    : QWidget(parent)
    , m_style(style)
    , m_label(label)
    , m_action(std::move(action))
    , m_model(new DangerButtonModel(
          returnTimer ? std::move(returnTimer) : std::make_unique<QtIntervalTimer>(), this))
    , m_confirm(new AsyncButton(m_style.confirm, label, {}, this))
    , m_cancel(new StyledButton(m_style.cancel, {DesignTexts::translated(DesignTexts::kCancel)}, this)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The action lambda only forwards; the work is the caller's task, which must not need this widget.
    m_confirm->setAction([this] { return confirmPressed(); });

    layerEffect(*m_cancel).setOpacity(0.0);
    m_cancel->setEnabled(false);
    connect(m_cancel, &QAbstractButton::clicked, m_model, &DangerButtonModel::cancel);
    readFrame(*m_cancel, FrameSpace::global(), [this](const QRectF& frame) {
        m_cancelWidth = frame.width();
        if (m_model->clickStage() == ClickStage::areYouSure)
            m_offset.animateTo(-(m_cancelWidth + m_style.cancelGap));
    });

    connect(m_model, &DangerButtonModel::clickStageChanged, this, &DangerButton::showStage);
    connect(&m_offset, &AnimatedValue::valueChanged, this, &DangerButton::layoutButtons);
    connect(&m_cancelOpacity, &AnimatedValue::valueChanged, this,
            [this](qreal opacity) { layerEffect(*m_cancel).setOpacity(std::clamp(opacity, 0.0, 1.0)); });
    measure();
}

DangerButton::~DangerButton() = default;

QCoro::Task<void> DangerButton::confirmPressed() {
    if (!m_model->press() || !m_action)
        return nothingToDo();
    return m_action();
}

void DangerButton::showStage(ClickStage stage) {
    switch (stage) {
    case ClickStage::none:
        m_confirm->setLabel(m_label);
        break;
    case ClickStage::areYouSure:
        m_confirm->setLabel(DesignTexts::translated(DesignTexts::kAreYouSure));
        break;
    case ClickStage::accepted:
        m_confirm->setLabel(DesignTexts::translated(DesignTexts::kDone));
        break;
    }
    const bool asking = stage == ClickStage::areYouSure;
    m_cancel->setEnabled(asking);
    m_offset.animateTo(asking ? -(m_cancelWidth + m_style.cancelGap) : 0.0);
    m_cancelOpacity.animateTo(asking ? 1.0 : 0.0);
    layoutButtons();
}

void DangerButton::measure() {
    const QSize idle = buttonSize(m_style.confirm, m_label, font());
    const QSize asking =
        buttonSize(m_style.confirm, {DesignTexts::translated(DesignTexts::kAreYouSure)}, font());
    const QSize done = buttonSize(m_style.confirm, {DesignTexts::translated(DesignTexts::kDone)}, font());
    const QSize cancel = m_cancel->sizeHint();
    const int gap = static_cast<int>(std::ceil(m_style.cancelGap));
    m_sizeHint = QSize(std::max({idle.width(), asking.width() + gap + cancel.width(), done.width()}),
                       std::max({idle.height(), asking.height(), done.height(), cancel.height()}));
    updateGeometry();
    layoutButtons();
}

QSize DangerButton::sizeHint() const {
    return m_sizeHint;
}

void DangerButton::layoutButtons() {
    const QSize confirm = m_confirm->sizeHint();
    const QSize cancel = m_cancel->sizeHint();
    const int x = width() - confirm.width() + static_cast<int>(std::lround(m_offset.value()));
    m_confirm->setGeometry(x, (height() - confirm.height()) / 2, confirm.width(), confirm.height());
    m_cancel->setGeometry(width() - cancel.width(), (height() - cancel.height()) / 2, cancel.width(),
                          cancel.height());
}

void DangerButton::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutButtons();
}

void DangerButton::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        measure();
}

} // namespace kavro
