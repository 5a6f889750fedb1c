#include "ui/design/focus_scope.h"

#include "ui/design/application_event_filter.h"
#include "ui/design/scrim_scroll_view.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace kavro {

namespace {

// Whether Tab stops at `widget` itself: Qt's own test of its focus chain. A
// widget whose focus goes to a proxy is stood for by that proxy, a stop of
// its own in the chain.
bool isTabStop(const QWidget& widget) {
    return widget.focusProxy() == nullptr && (widget.focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
           widget.isVisible() && widget.isEnabled();
}

bool isInside(const QWidget& area, const QWidget* widget) {
    return widget != nullptr && (widget == &area || area.isAncestorOf(widget));
}

// Whether the focus may be given back to `widget`.
bool canHoldFocus(const QWidget* widget) {
    return widget != nullptr && widget->isVisible() && widget->isEnabled() &&
           widget->focusPolicy() != Qt::NoFocus;
}

// The stop Tab (`next`) or Shift+Tab reaches from `from`, which is not one of
// `stops`: the first one after it (before it) in the focus chain.
QWidget* stopAfter(QWidget& from, const QList<QWidget*>& stops, bool next) {
    QWidget* walk = next ? from.nextInFocusChain() : from.previousInFocusChain();
    while (walk != nullptr && walk != &from) {
        if (stops.contains(walk))
            return walk;
        walk = next ? walk->nextInFocusChain() : walk->previousInFocusChain();
    }
    return next ? stops.first() : stops.last();
}

} // namespace

QList<QWidget*> tabStops(const QWidget& scope) {
    QList<QWidget*> stops;
    if (!scope.isVisible())
        return stops;
    QWidget* window = scope.window();
    for (QWidget* walk = window->nextInFocusChain(); walk != nullptr && walk != window;
         walk = walk->nextInFocusChain())
        if (walk->window() == window && scope.isAncestorOf(walk) && isTabStop(*walk))
            stops.append(walk);
    return stops;
}

bool takesTabAsText(const QWidget* widget) {
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->tabChangesFocus() && !plain->isReadOnly();
    if (const auto* rich = qobject_cast<const QTextEdit*>(widget))
        return !rich->tabChangesFocus() && !rich->isReadOnly();
    return false;
}

QRect focusRect(const QWidget& widget) {
    if (const auto* inner = dynamic_cast<const InnerFocus*>(&widget)) {
        const QRect place = inner->innerFocusRect();
        if (!place.isEmpty())
            return place;
    }
    return widget.rect();
}

bool stepFocus(const QList<QWidget*>& stops, bool next) {
    if (stops.isEmpty())
        return false;
    QWidget* current = QApplication::focusWidget();
    const qsizetype index = current != nullptr ? stops.indexOf(current) : -1;
    if (index >= 0) {
        if (auto* inner = dynamic_cast<InnerFocus*>(current);
            inner != nullptr && inner->stepInnerFocus(next)) {
            revealFocus(*current);
            return false;
        }
    }
    QWidget* target = nullptr;
    bool wrapped = false;
    if (index < 0) {
        target =
            current != nullptr ? stopAfter(*current, stops, next) : (next ? stops.first() : stops.last());
    } else if (next) {
        wrapped = index == stops.size() - 1;
        target = wrapped ? stops.first() : stops.at(index + 1);
    } else {
        target = index == 0 ? stops.last() : stops.at(index - 1);
    }
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    revealFocus(*target);
    return wrapped;
}

void revealFocus(QWidget& widget) {
    QRect part = focusRect(widget);
    QWidget* inner = &widget;
    for (QWidget* up = widget.parentWidget(); up != nullptr && !up->isWindow(); up = up->parentWidget()) {
        auto* area = qobject_cast<QScrollArea*>(up);
        if (area == nullptr || area->widget() == nullptr || !area->widget()->isAncestorOf(inner))
            continue;
        // Where the focus is, in the area's content.
        const QRect inContent(inner->mapTo(area->widget(), part.topLeft()), part.size());
        if (auto* scrim = qobject_cast<ScrimScrollView*>(area))
            scrim->bringIntoView(*inner, part);
        else
            area->ensureVisible(inContent.center().x(), inContent.center().y(), inContent.width() / 2 + 1,
                                inContent.height() / 2 + 1);
        // An area inside another: the outer one shows the inner one's place.
        part = QRect(inContent.topLeft() -
                         QPoint(area->horizontalScrollBar()->value(), area->verticalScrollBar()->value()),
                     inContent.size())
                   .intersected(area->viewport()->rect());
        inner = area->viewport();
    }
}

// The traps of one window, the one shown last on top; a child of the window.
// While any traps, it sees the application's keys and focus changes.
class FocusTrap::Stack final : public QObject {
public:
    explicit Stack(QWidget& window)
        : QObject(&window)
        , m_window(&window)
        , m_appEvents(*this) {
        setObjectName(QString::fromLatin1(kName));
        connect(qApp, &QApplication::focusChanged, this,
                [this](QWidget*, QWidget* now) { followFocus(now); });
    }

    static constexpr const char* kName = "kavroFocusTraps";

    [[nodiscard]] static Stack* of(const QWidget& window) {
        return window.findChild<Stack*>(QString::fromLatin1(kName), Qt::FindDirectChildrenOnly);
    }

    void push(FocusTrap& trap) {
        remove(trap);
        m_traps.emplace_back(&trap);
        m_appEvents.setOn(true);
    }

    void remove(FocusTrap& trap) {
        std::erase_if(m_traps, [&trap](const QPointer<FocusTrap>& held) { return held == &trap || !held; });
        m_appEvents.setOn(!m_traps.empty());
    }

    [[nodiscard]] FocusTrap* top() const {
        for (auto held = m_traps.rbegin(); held != m_traps.rend(); ++held)
            if (*held && (*held)->isActive())
                return held->data();
        return nullptr;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab) ||
            (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            return false;
        auto* target = qobject_cast<QWidget*>(watched);
        FocusTrap* trap = top();
        if (target == nullptr || trap == nullptr || target->window() != m_window ||
            takesTabAsText(QApplication::focusWidget()))
            return false;
        trap->step(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
        return true;
    }

private:
    void followFocus(QWidget* now) {
        FocusTrap* trap = top();
        if (trap == nullptr || trap->area() == nullptr)
            return;
        if (now == nullptr) {
            // The focused widget went (hidden, deleted) and took the focus
            // with it: once that is over, the area takes it back.
            if (QApplication::activeWindow() == m_window)
                QTimer::singleShot(0, this, [this] {
                    FocusTrap* still = top();
                    if (still == nullptr || QApplication::focusWidget() != nullptr ||
                        QApplication::activeWindow() != m_window)
                        return;
                    if (QWidget* target = still->returnTarget())
                        target->setFocus(Qt::OtherFocusReason);
                });
            return;
        }
        if (now->window() != m_window)
            return;
        if (isInside(*trap->area(), now)) {
            trap->noteFocus(now);
            return;
        }
        if (QWidget* target = trap->returnTarget(); target != nullptr && target != now) {
            target->setFocus(Qt::OtherFocusReason);
            revealFocus(*target);
        }
    }

    QPointer<QWidget> m_window;
    std::vector<QPointer<FocusTrap>> m_traps;
    ApplicationEventFilter m_appEvents;
};

FocusTrap::FocusTrap(QWidget& area)
    : QObject(&area)
    , m_area(&area) {
    area.installEventFilter(this);
    // A view may take the focus as it is built, before it shows: what had it then is where it goes back.
    if (QWidget* now = QApplication::focusWidget(); !isInside(area, now))
        m_lastOutside = now;
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!m_active && m_area != nullptr && now != nullptr && now->window() == m_area->window() &&
            !isInside(*m_area, now))
            m_lastOutside = now;
    });
}

FocusTrap::~FocusTrap() {
    if (m_stack)
        m_stack->remove(*this);
}

QWidget* FocusTrap::area() const {
    return m_area.data();
}

void FocusTrap::setInitialFocus(QWidget* widget) {
    m_initial = widget;
}

void FocusTrap::setArmed(bool armed) {
    m_armed = armed;
}

FocusTrap* FocusTrap::holding(const QWidget& window) {
    const Stack* stack = Stack::of(window);
    return stack != nullptr ? stack->top() : nullptr;
}

bool FocusTrap::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_area) {
        // Shown with its updates off, the area is only being laid out ahead.
        if (event->type() == QEvent::Show && m_armed && !m_active && m_area->updatesEnabled() &&
            m_area->isVisible())
            activate();
        else if (event->type() == QEvent::Hide && m_active)
            deactivate();
    }
    return QObject::eventFilter(watched, event);
}

void FocusTrap::release() {
    if (m_active)
        deactivate();
}

void FocusTrap::activate() {
    QWidget* window = m_area->window();
    if (window == nullptr || window == m_area)
        return;
    Stack* stack = Stack::of(*window);
    if (stack == nullptr)
        stack = new Stack(*window);
    m_stack = stack;
    // Where the focus was: a view may have taken it as it was built, hidden.
    QWidget* before = window->focusWidget();
    m_before = isInside(*m_area, before) ? m_lastOutside.data() : before;
    if (m_before != nullptr && m_before->window() != window)
        m_before = nullptr;
    m_lastInside = nullptr;
    m_active = true;
    stack->push(*this);
    if (QWidget* target = initialTarget())
        target->setFocus(Qt::OtherFocusReason);
}

void FocusTrap::deactivate() {
    m_active = false;
    if (m_stack)
        m_stack->remove(*this);
    if (m_area == nullptr)
        return;
    QWidget* window = m_area->window();
    QWidget* focused = window != nullptr ? window->focusWidget() : nullptr;
    if (focused != nullptr && !isInside(*m_area, focused))
        return; // it is elsewhere already: the user put it there
    if (canHoldFocus(m_before) && !isInside(*m_area, m_before)) {
        m_before->setFocus(Qt::OtherFocusReason);
        revealFocus(*m_before);
    } else if (FocusTrap* under = window != nullptr ? holding(*window) : nullptr) {
        if (QWidget* target = under->returnTarget())
            target->setFocus(Qt::OtherFocusReason);
    }
}

QWidget* FocusTrap::initialTarget() const {
    if (m_area == nullptr)
        return nullptr;
    if (canHoldFocus(m_initial) && isInside(*m_area, m_initial))
        return m_initial;
    if ((m_area->focusPolicy() & Qt::ClickFocus) == Qt::ClickFocus)
        return m_area;
    const QList<QWidget*> stops = tabStops(*m_area);
    return stops.isEmpty() ? m_area.data() : stops.first();
}

QWidget* FocusTrap::returnTarget() const {
    if (m_area != nullptr && canHoldFocus(m_lastInside) && isInside(*m_area, m_lastInside))
        return m_lastInside;
    return initialTarget();
}

void FocusTrap::noteFocus(QWidget* now) {
    m_lastInside = now;
}

void FocusTrap::step(bool next) {
    if (m_area == nullptr)
        return;
    const QList<QWidget*> stops = tabStops(*m_area);
    if (stops.isEmpty()) {
        if (QWidget* target = initialTarget())
            target->setFocus(Qt::OtherFocusReason);
        return;
    }
    stepFocus(stops, next);
}

} // namespace kavro
