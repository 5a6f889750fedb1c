#include "ui/design/pinnable_scroll_view.h"

#include "ui/design/frame_watcher.h"
#include "ui/design/pin_model.h"
#include "ui/design/scrim_scroll_view.h"

#include <QEvent>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kavro {
namespace {

constexpr const char* kScrollTagTrait = "ScrollTagTrait";
constexpr const char* kScrollHashTrait = "ScrollHashTrait";

} // namespace

void pinnable(QWidget& child, const QVariant& id) {
    setViewTrait(child, kScrollTagTrait, true);
    setViewTrait(child, kScrollHashTrait, id);
}

bool isPinnable(const QWidget& child) {
    return viewTrait(child, kScrollTagTrait).toBool();
}

// The place a pinnable child keeps in the stack. The child itself is a
// sibling drawn over it, shifted down by the pin offset, so it can be drawn
// and clicked outside its place.
class PinnableScrollView::Slot final : public QWidget {
public:
    Slot(QWidget* child, QWidget* content)
        : QWidget(content)
        , m_child(child) {
        m_child->setParent(content);
        setSizePolicy(m_child->sizePolicy());
        m_hint = m_child->sizeHint();
    }

    [[nodiscard]] QWidget& child() const { return *m_child; }
    PinModel model;

    [[nodiscard]] QSize sizeHint() const override { return m_hint; }
    [[nodiscard]] QSize minimumSizeHint() const override { return m_child->minimumSizeHint(); }

    // The child's wanted size changed: the stack reserves the new one.
    void refreshHint() {
        const QSize hint = m_child->sizeHint();
        if (hint == m_hint)
            return;
        m_hint = hint;
        updateGeometry();
    }

    void placeChild() { m_child->setGeometry(geometry().translated(0, qRound(model.offset()))); }

protected:
    void moveEvent(QMoveEvent*) override { placeChild(); }
    void resizeEvent(QResizeEvent*) override { placeChild(); }

private:
    QWidget* m_child;
    QSize m_hint;
};

PinnableScrollView::PinnableScrollView(ScrimEdges masks, bool showsIndicators, ViewList content,
                                       QWidget* parent)
    : QWidget(parent)
    , m_scroll(new ScrimScrollView(masks, Qt::Vertical, showsIndicators, this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);

    auto stack = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(stack.get());
    column->setContentsMargins(0, 0, 0, 0);
    std::vector<QWidget*> pinnableChildren;
    for (auto& child : std::move(content).release()) {
        if (isPinnable(*child)) {
            auto* slot = new Slot(child.release(), stack.get());
            column->addWidget(slot);
            m_slots.push_back(slot);
            pinnableChildren.push_back(&slot->child());
        } else {
            column->addWidget(child.release());
        }
    }
    // Pinnable children draw above their siblings, pinned or not.
    for (QWidget* child : pinnableChildren)
        child->raise();
    // A child's new size hint reaches the stack as a layout request.
    stack->installEventFilter(this);
    m_scroll->setContent(std::move(stack));

    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &PinnableScrollView::checkPins);
    readFrame(*m_scroll->viewport(), FrameSpace::global(), [this](const QRectF&) { checkPins(); });
    for (Slot* slot : m_slots)
        readFrame(*slot, FrameSpace::global(), [this](const QRectF&) { checkPins(); });
}

PinnableScrollView::~PinnableScrollView() = default;

bool PinnableScrollView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::LayoutRequest && watched == m_scroll->content()) {
        for (Slot* slot : m_slots)
            slot->refreshHint();
    }
    return QWidget::eventFilter(watched, event);
}

void PinnableScrollView::checkPins() {
    const qreal top = m_scroll->viewport()->mapToGlobal(QPointF(0, 0)).y();
    const qreal height = m_scroll->viewport()->height();
    for (Slot* slot : m_slots) {
        const qreal d = top - slot->mapToGlobal(QPointF(0, 0)).y();
        const std::optional<PinModel::Report> report = slot->model.check(d, height);
        slot->placeChild();
        if (report == PinModel::Report::pinned)
            emit pinned();
        else if (report == PinModel::Report::unpinned)
            emit unpinned();
    }
}

const PinnableScrollView::Slot* PinnableScrollView::slotOf(const QWidget& child) const {
    for (const Slot* slot : m_slots) {
        if (&slot->child() == &child)
            return slot;
    }
    return nullptr;
}

bool PinnableScrollView::isPinned(const QWidget& child) const {
    const Slot* slot = slotOf(child);
    return slot != nullptr && slot->model.isPinned();
}

} // namespace kavro
