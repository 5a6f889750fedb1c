#include "ui/design/standby.h"

#include "ui/design/animated_value.h"
#include "ui/design/fade_buffers.h"
#include "ui/design/work_ahead.h"

#include <QApplication>
#include <QImage>
#include <QMoveEvent>
#include <QPointer>
#include <QResizeEvent>

#include <cmath>

namespace kavro {

namespace {

// Work done ahead leaves the keyboard focus where the user has it: a view
// that takes it as it is built or shown would take it from there, and
// hiding the view again gives it to another widget or to none.
class FocusKept final {
public:
    FocusKept()
        : m_focused(QApplication::focusWidget()) {}
    FocusKept(const FocusKept&) = delete;
    FocusKept& operator=(const FocusKept&) = delete;
    ~FocusKept() {
        QWidget* now = QApplication::focusWidget();
        if (now == m_focused)
            return;
        if (m_focused != nullptr)
            m_focused->setFocus(Qt::OtherFocusReason);
        else if (now != nullptr && !now->isVisible())
            now->clearFocus();
    }

private:
    QPointer<QWidget> m_focused;
};

} // namespace

StandbyWidget::StandbyWidget(Build build, QObject* parent)
    : QObject(parent)
    , m_build(std::move(build)) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &StandbyWidget::prepareWhenStill);
}

StandbyWidget::~StandbyWidget() {
    // Steps still queued find their owner gone and are dropped; the window
    // itself may be on its way out, so nothing is asked of it here.
    m_timer.stop();
    delete m_preparing.data();
    delete m_ready.data();
}

WorkAhead* StandbyWidget::workAhead(bool make) const {
    auto* widget = qobject_cast<QWidget*>(parent());
    if (widget == nullptr)
        return nullptr;
    return make ? &WorkAhead::of(*widget) : WorkAhead::find(*widget);
}

QWidget* StandbyWidget::take() {
    m_timer.stop();
    if (WorkAhead* work = workAhead(false))
        work->cancel(this);
    // One still being prepared is handed over as far as it got.
    QWidget* widget = m_ready ? m_ready.data() : m_preparing.data();
    m_ready = nullptr;
    m_preparing = nullptr;
    return widget != nullptr ? widget : m_build();
}

void StandbyWidget::discard() {
    m_timer.stop();
    m_waits = 0;
    if (WorkAhead* work = workAhead(false))
        work->cancel(this);
    delete m_preparing.data();
    delete m_ready.data();
}

void StandbyWidget::prepareAfter(std::chrono::milliseconds delay) {
    if (m_ready)
        return;
    m_timer.start(delay);
}

void StandbyWidget::prepareWhenStill() {
    // A transition's frames must not wait for this work: it waits for them.
    constexpr std::chrono::milliseconds kRecheck{250};
    constexpr int kMostWaits = 40;
    if (isTransitionRunning() && m_waits < kMostWaits) {
        ++m_waits;
        m_timer.start(kRecheck);
        return;
    }
    m_waits = 0;
    if (m_ready || m_preparing)
        return;
    WorkAhead* work = workAhead(true);
    if (work == nullptr) {
        prepareNow();
        return;
    }
    work->add(this, [this] { buildStep(); });
}

void StandbyWidget::buildStep() {
    if (m_ready || m_preparing)
        return;
    const FocusKept focus; // a view may focus a field of its own as it is built
    QWidget* widget = m_build();
    if (widget == nullptr)
        return;
    widget->hide();
    m_preparing = widget;
    if (WorkAhead* work = workAhead(true))
        work->add(this, [this] { m_shownAhead ? showStep() : paintStep(); });
}

void StandbyWidget::showStep() {
    if (!m_preparing)
        return;
    showAhead(*m_preparing);
    if (WorkAhead* work = workAhead(true))
        work->add(this, [this] { paintStep(); });
}

void StandbyWidget::paintStep() {
    if (!m_preparing)
        return;
    paintAhead(*m_preparing);
    // What showing it fades through, ready as well: written away from this thread.
    FadeBuffers::of(*m_preparing).prepareInBackground();
    m_ready = m_preparing;
    m_preparing = nullptr;
}

void StandbyWidget::prepareNow() {
    m_timer.stop();
    if (m_ready)
        return;
    if (WorkAhead* work = workAhead(false))
        work->cancel(this);
    QWidget* widget = m_preparing.data();
    m_preparing = nullptr;
    if (widget == nullptr) {
        const FocusKept focus; // a view may focus a field of its own as it is built
        widget = m_build();
        if (widget == nullptr)
            return;
        widget->hide();
    }
    if (m_shownAhead)
        showAhead(*widget);
    paintAhead(*widget);
    // What showing it fades through, ready as well.
    FadeBuffers::of(*widget).prepare();
    m_ready = widget;
}

namespace {

// Delivers to `widget` the move and resize Qt holds back while it is hidden;
// true when there was one.
bool deliverHeldBack(QWidget& widget) {
    bool delivered = false;
    if (widget.testAttribute(Qt::WA_PendingMoveEvent)) {
        QMoveEvent move(widget.pos(), widget.pos());
        QCoreApplication::sendEvent(&widget, &move);
        widget.setAttribute(Qt::WA_PendingMoveEvent, false);
        delivered = true;
    }
    if (widget.testAttribute(Qt::WA_PendingResizeEvent)) {
        QResizeEvent resize(widget.size(), QSize());
        QCoreApplication::sendEvent(&widget, &resize);
        widget.setAttribute(Qt::WA_PendingResizeEvent, false);
        delivered = true;
    }
    return delivered;
}

// Lays out a hidden widget tree as showing it would: each resize it is given
// places its children, whose resizes are held back in turn, so passes go on
// until none is left (a scroll area sizes its content only once it is resized).
void settle(QWidget& root) {
    constexpr int kMostPasses = 16;
    for (int pass = 0; pass < kMostPasses; ++pass) {
        bool delivered = deliverHeldBack(root);
        for (QWidget* child : root.findChildren<QWidget*>())
            if (!child->isWindow() && !child->isHidden())
                delivered = deliverHeldBack(*child) || delivered;
        if (!delivered)
            return;
    }
}

} // namespace

bool isTransitionRunning() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        for (const AnimatedValue* value : window->findChildren<AnimatedValue*>())
            if (value->isAnimating())
                return true;
    }
    return false;
}

void showAhead(QWidget& widget) {
    if (widget.isVisible() || widget.parentWidget() == nullptr || !widget.parentWidget()->isVisible())
        return;
    const FocusKept focus; // an expanded summary takes it as it shows
    widget.setUpdatesEnabled(false);
    widget.show();
    widget.hide();
    widget.setUpdatesEnabled(true);
}

void paintAhead(QWidget& widget) {
    if (widget.width() <= 0 || widget.height() <= 0)
        return;
    widget.ensurePolished();
    settle(widget);
    const qreal ratio = widget.devicePixelRatioF();
    QImage scratch(static_cast<int>(std::ceil(widget.width() * ratio)),
                   static_cast<int>(std::ceil(widget.height() * ratio)), QImage::Format_ARGB32_Premultiplied);
    scratch.setDevicePixelRatio(ratio);
    scratch.fill(Qt::transparent);
    widget.render(&scratch);
}

} // namespace kavro
