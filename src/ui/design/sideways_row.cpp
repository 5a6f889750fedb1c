#include "ui/design/sideways_row.h"

#include "ui/design/application_event_filter.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cstdlib>

namespace kavro {

namespace {

// On the viewport of an area that scrolls sideways: its row's items are found by it.
constexpr const char* kSidewaysViewport = "kavroSidewaysViewport";

QPoint transposed(QPoint point) {
    return {point.y(), point.x()};
}

// The scroll area whose content holds `widget` and scrolls sideways; none outside any.
QScrollArea* sidewaysAreaOf(const QWidget& widget) {
    for (const QWidget* ancestor = &widget; ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        const QWidget* holder = ancestor->parentWidget();
        if (holder == nullptr || !holder->property(kSidewaysViewport).toBool())
            continue;
        auto* area = qobject_cast<QScrollArea*>(holder->parentWidget());
        // The content itself, not the area's other children over the viewport.
        if (area != nullptr && area->widget() == ancestor)
            return area;
    }
    return nullptr;
}

// The item of the row that holds `widget` (a child of the content), or none.
QWidget* itemHolding(QScrollArea& area, QWidget* widget) {
    const QWidget* content = area.widget();
    for (QWidget* item = widget; item != nullptr; item = item->parentWidget())
        if (item->parentWidget() == content)
            return item;
    return nullptr;
}

class SidewaysRow final : public QObject {
public:
    explicit SidewaysRow(QScrollArea& area)
        : QObject(&area)
        , m_area(area) {
        area.viewport()->setProperty(kSidewaysViewport, true);
        area.installEventFilter(this);
        m_appEvents.setOn(area.isVisible());
    }

protected:
    // On the area (shown or hidden), and while it is shown on the whole
    // application: the wheel reaches the viewport after what lies under the
    // pointer let it pass, and a focus anywhere may be inside the content.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Hide:
            if (watched == &m_area)
                m_appEvents.setOn(m_area.isVisible());
            break;
        case QEvent::Wheel:
            if (watched == m_area.viewport())
                return turnWheel(*static_cast<QWheelEvent*>(event));
            break;
        case QEvent::FocusIn:
            // A click goes to what is seen already: moving it away under the pointer would lose the click.
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason && watched->isWidgetType())
                if (QWidget* item = itemHolding(m_area, static_cast<QWidget*>(watched)))
                    showWhole(*item);
            break;
        default:
            break;
        }
        return false;
    }

private:
    // The vertical wheel (with Shift too) moves the row sideways; true when it moved.
    bool turnWheel(QWheelEvent& wheel) {
        QScrollBar& sideways = *m_area.horizontalScrollBar();
        const QScrollBar& upright = *m_area.verticalScrollBar();
        const QPoint angle = wheel.angleDelta();
        if (std::abs(angle.y()) <= std::abs(angle.x()) || upright.maximum() > upright.minimum() ||
            sideways.maximum() <= sideways.minimum())
            return false;
        const int before = sideways.value();
        // Shift would make the bar step a page at a time; with the wheel it only says "sideways".
        QWheelEvent turned(wheel.position(), wheel.globalPosition(), transposed(wheel.pixelDelta()),
                           transposed(angle), wheel.buttons(), wheel.modifiers() & ~Qt::ShiftModifier,
                           wheel.phase(), wheel.inverted(), wheel.source());
        QCoreApplication::sendEvent(&sideways, &turned);
        if (sideways.value() == before)
            return false; // at an end: what holds the row may scroll
        wheel.accept();
        return true;
    }

    // Scrolls the least that shows `item` whole, with as much of the row's
    // padding beside it as there is room for; an item wider than the view
    // shows its leading edge.
    void showWhole(const QWidget& item) {
        QScrollBar& bar = *m_area.horizontalScrollBar();
        const int span = m_area.viewport()->width();
        const int start = item.x();
        const int end = start + item.width();
        const QLayout* layout = m_area.widget() != nullptr ? m_area.widget()->layout() : nullptr;
        const QMargins padding = layout != nullptr ? layout->contentsMargins() : QMargins();
        const int room = std::max(0, span - item.width());
        if (item.width() >= span)
            bar.setValue(start);
        else if (end + std::min(padding.right(), room) > bar.value() + span)
            bar.setValue(end + std::min(padding.right(), room) - span);
        else if (start - std::min(padding.left(), room) < bar.value())
            bar.setValue(start - std::min(padding.left(), room));
    }

    QScrollArea& m_area;
    ApplicationEventFilter m_appEvents{*this};
};

// An item of a sideways row as Qt would present a plain widget, offscreen
// while it lies wholly outside the view.
class SidewaysItemAccessible final : public QAccessibleWidget {
public:
    explicit SidewaysItemAccessible(QWidget* widget)
        : QAccessibleWidget(widget) {}

    [[nodiscard]] QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        if (isOutsideSidewaysView(*widget()))
            state.offscreen = true;
        return state;
    }
};

// Consulted before Qt's own factory: a plain widget of a row (one whose
// class has no interface of its own) gets what Qt would give it, and the
// offscreen state besides.
QAccessibleInterface* sidewaysAccessible(const QString& className, QObject* object) {
    if (className != QLatin1String("QWidget") || object == nullptr || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (sidewaysAreaOf(*widget) == nullptr)
        return nullptr;
    return new SidewaysItemAccessible(widget);
}

void installAccessibleFactory() {
    // Registered with Qt once for the process, as Qt registers its own.
    static const bool installed = [] {
        QAccessible::installFactory(&sidewaysAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

// What Qt made of the content's widgets before the row scrolled sideways is made again.
void forgetAccessibles(QWidget& content) {
    QList<QWidget*> widgets = content.findChildren<QWidget*>();
    widgets.prepend(&content);
    for (QWidget* widget : widgets)
        if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget))
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace

void scrollSideways(QScrollArea& area) {
    if (area.viewport()->property(kSidewaysViewport).toBool())
        return;
    installAccessibleFactory();
    new SidewaysRow(area);
    if (QWidget* content = area.widget(); content != nullptr && QAccessible::isActive())
        forgetAccessibles(*content);
}

bool isOutsideSidewaysView(const QWidget& widget) {
    const QScrollArea* area = sidewaysAreaOf(widget);
    if (area == nullptr)
        return false;
    const QWidget* view = area->viewport();
    const QRect place(widget.mapTo(view, QPoint(0, 0)), widget.size());
    return !view->rect().intersects(place);
}

} // namespace kavro
