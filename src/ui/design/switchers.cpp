#include "ui/design/switchers.h"

#include "ui/design/focus_ring.h"
#include "ui/design/frame_watcher.h"
#include "ui/design/motion.h"
#include "ui/design/shapes.h"
#include "ui/design/theme_scope.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShortcut>

#include <algorithm>
#include <cmath>

namespace kavro {
namespace {

// The platform's secondary label colour, a little stronger than its half
// strength, which read 3.6:1 on the switcher's grey track.
constexpr StyleColor kSecondaryLabel =
    StyleColor::byAppearance(Color::black().opacity(0.6), Color::white().opacity(0.65));

} // namespace

SwitcherButton::SwitcherButton(std::unique_ptr<QWidget> option, const SwitcherStyle& style, QWidget* parent)
    : QAbstractButton(parent)
    , m_style(style)
    , m_option(option.release()) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_option->setParent(this);
    m_option->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_option->show();
    // Announced by its text, as a plain button of that text would be.
    const auto* label = qobject_cast<const QLabel*>(m_option);
    setAccessibleName(label != nullptr && m_option->accessibleName().isEmpty() ? label->text()
                                                                               : m_option->accessibleName());
    connect(&m_highlight, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
    // Round the label, where the bubble and the highlight lie.
    setFocusRingShape(*this, [this] { return FocusRingShape{labelRect(), m_style.bubbleRadius}; });
    dressOption();
    layoutOption();
}

SwitcherButton::~SwitcherButton() = default;

QRectF SwitcherButton::labelRect() const {
    const qreal outer = m_style.outerVerticalPadding;
    return QRectF(rect()).adjusted(0, outer, 0, -outer);
}

void SwitcherButton::setSelected(bool selected) {
    if (m_selected == selected)
        return;
    m_selected = selected;
    dressOption();
    updateGeometry();
    update();
}

void SwitcherButton::setHighlighted(bool highlighted) {
    m_highlight.animateTo(highlighted ? 1.0 : 0.0, Animation::defaultAnimation());
}

void SwitcherButton::dressOption() {
    if (m_style.boldWhenSelected) {
        QFont font = m_option->font();
        font.setBold(m_selected);
        m_option->setFont(font);
    }
    const std::optional<StyleColor>& color =
        m_selected && m_style.selectedLabelColor ? m_style.selectedLabelColor : m_style.labelColor;
    if (color) {
        QPalette palette = m_option->palette();
        const QColor resolved = color->resolve(*this);
        for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
            palette.setColor(role, resolved);
        m_option->setPalette(palette);
    }
}

QSize SwitcherButton::sizeHint() const {
    const QSize option = m_option->sizeHint().expandedTo(m_option->minimumSizeHint());
    const QMarginsF& p = m_style.labelPadding;
    return {static_cast<int>(std::ceil(option.width() + p.left() + p.right())),
            static_cast<int>(std::ceil(option.height() + p.top() + p.bottom())) +
                2 * m_style.outerVerticalPadding};
}

void SwitcherButton::layoutOption() {
    m_option->setGeometry(labelRect().marginsRemoved(m_style.labelPadding).toAlignedRect());
}

void SwitcherButton::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    layoutOption();
}

bool SwitcherButton::event(QEvent* event) {
    if (event->type() == QEvent::LayoutRequest) {
        // The option's size hint changed (its text, its font).
        layoutOption();
        updateGeometry();
    } else if (event->type() == themeChangeEventType() || event->type() == QEvent::PaletteChange) {
        dressOption();
    }
    return QAbstractButton::event(event);
}

void SwitcherButton::paintEvent(QPaintEvent*) {
    if (!m_style.hoverFill || m_highlight.value() <= 0.0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_style.hoverFill->resolve(*this);
    fill.setAlphaF(fill.alphaF() * static_cast<float>(std::clamp(m_highlight.value(), 0.0, 1.0)));
    painter.fillPath(continuousRoundedRect(labelRect(), m_style.hoverRadius), fill);
}

void SwitcherButton::enterEvent(QEnterEvent* event) {
    QAbstractButton::enterEvent(event);
    emit pointerOverChanged(true);
}

void SwitcherButton::leaveEvent(QEvent* event) {
    QAbstractButton::leaveEvent(event);
    emit pointerOverChanged(false);
}

SegmentedSwitcher::SegmentedSwitcher(const SwitcherStyle& style, QVariant selection, ViewList options,
                                     QWidget* parent)
    : QWidget(parent)
    , m_style(style)
    , m_model(std::move(selection)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setSpacing(m_style.spacing);
    row->setContentsMargins(m_style.sidePadding, 0, m_style.sidePadding, 0);

    std::vector<QVariant> tags;
    for (auto& option : std::move(options).release()) {
        tags.push_back(switcherTagOf(*option));
        m_buttons.push_back(new SwitcherButton(std::move(option), m_style, this));
    }
    m_model.setTags(std::move(tags));

    for (int i = 0; i < optionCount(); ++i) {
        SwitcherButton* button = m_buttons[static_cast<std::size_t>(i)];
        row->addWidget(button, 0, Qt::AlignVCenter);
        connect(button, &QAbstractButton::clicked, this, [this, i] { m_model.activate(i); });
        if (m_style.hoverFill) {
            connect(button, &SwitcherButton::pointerOverChanged, this,
                    [this, i](bool over) { m_model.setPointerOver(i, over); });
        }
        if (m_style.bubbleFill) {
            const int outer = m_style.outerVerticalPadding;
            readFrame(*button, FrameSpace::relativeTo(*this), [this, i, outer](const QRectF& frame) {
                m_model.setLabelFrame(i, frame.adjusted(0, outer, 0, -outer));
            });
        }
        const std::optional<int> key = switcherShortcutKey(i);
        if (m_style.shortcuts && key) {
            // Window-wide, so the digits work wherever the focus is in the switcher's window.
            auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(*key)), this);
            shortcut->setContext(Qt::WindowShortcut);
            connect(shortcut, &QShortcut::activated, this, [this, i] { m_model.activate(i); });
        }
    }

    connect(&m_model, &SwitcherModel::selectionChanged, this, [this](const QVariant& value) {
        showSelection();
        emit selectionChanged(value);
    });
    connect(&m_model, &SwitcherModel::highlightChanged, this,
            [this](int index, bool highlighted) { button(index).setHighlighted(highlighted); });
    connect(&m_model, &SwitcherModel::bubbleFrameChanged, this, &SegmentedSwitcher::moveBubble);
    for (AnimatedValue& value : m_bubble)
        connect(&value, &AnimatedValue::valueChanged, this, qOverload<>(&QWidget::update));
    showSelection();
}

SegmentedSwitcher::~SegmentedSwitcher() {
    // The buttons outlive the model (Qt deletes children last): they must not reach it then.
    for (SwitcherButton* button : m_buttons)
        button->disconnect(this);
}

void SegmentedSwitcher::showSelection() {
    for (int i = 0; i < optionCount(); ++i)
        button(i).setSelected(m_model.isSelected(i));
}

void SegmentedSwitcher::moveBubble() {
    const std::optional<QRectF> frame = m_model.bubbleFrame();
    if (!frame) {
        m_bubbleShown = false;
        update();
        return;
    }
    const std::array<qreal, 4> target{frame->x(), frame->y(), frame->width(), frame->height()};
    for (std::size_t i = 0; i < target.size(); ++i) {
        // Appearing, the bubble starts under its option rather than sliding in from elsewhere.
        if (m_bubbleShown)
            m_bubble[i].animateTo(target[i], Animation::standardSpring());
        else
            m_bubble[i].jumpTo(target[i]);
    }
    m_bubbleShown = true;
    update();
}

std::optional<QRectF> SegmentedSwitcher::bubbleRect() const {
    if (!m_bubbleShown)
        return std::nullopt;
    return QRectF(m_bubble[0].value(), m_bubble[1].value(), m_bubble[2].value(), m_bubble[3].value());
}

void SegmentedSwitcher::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (m_style.track)
        painter.fillPath(continuousRoundedRect(rect(), m_style.trackRadius), m_style.track->resolve(*this));
    const std::optional<QRectF> bubble = bubbleRect();
    if (!bubble || !m_style.bubbleFill || bubble->width() <= 0.0 || bubble->height() <= 0.0)
        return;
    painter.fillPath(continuousRoundedRect(*bubble, m_style.bubbleRadius),
                     m_style.bubbleFill->resolve(*this));
    if (m_style.bubbleBorder) {
        constexpr qreal kWidth = 1.0;
        const QRectF edge = bubble->adjusted(kWidth / 2, kWidth / 2, -kWidth / 2, -kWidth / 2);
        painter.setPen(
            QPen(m_style.bubbleBorder->resolve(*this), kWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(continuousRoundedRect(edge, m_style.bubbleRadius - kWidth / 2));
    }
}

Switcher::Switcher(QVariant selection, ViewList options, QWidget* parent)
    : SegmentedSwitcher(defaultStyle(), std::move(selection), std::move(options), parent) {}

Switcher::~Switcher() = default;

SwitcherStyle Switcher::defaultStyle() {
    SwitcherStyle style;
    style.boldWhenSelected = true;
    style.hoverFill = Color::black().opacity(0.04);
    style.shortcuts = true;
    return style;
}

BubbleSwitcher::BubbleSwitcher(QVariant selection, ViewList options, QWidget* parent)
    : SegmentedSwitcher(defaultStyle(), std::move(selection), std::move(options), parent) {}

BubbleSwitcher::~BubbleSwitcher() = default;

SwitcherStyle BubbleSwitcher::defaultStyle() {
    SwitcherStyle style;
    style.spacing = 4;
    style.sidePadding = 4;
    style.outerVerticalPadding = 4;
    style.labelColor = StyleColor::role(ThemeRole::dried);
    style.bubbleFill = StyleColor::role(ThemeRole::general, 0.15);
    return style;
}

RoundedSwitcher::RoundedSwitcher(QVariant selection, ViewList options, QWidget* parent)
    : SegmentedSwitcher(defaultStyle(), std::move(selection), std::move(options), parent) {}

RoundedSwitcher::~RoundedSwitcher() = default;

SwitcherStyle RoundedSwitcher::defaultStyle() {
    SwitcherStyle style;
    style.spacing = 4;
    style.sidePadding = 4;
    style.outerVerticalPadding = 4;
    style.labelColor = kSecondaryLabel;
    style.selectedLabelColor = Color::black();
    style.bubbleFill = Color::white();
    style.bubbleBorder = Color::slateGray.opacity(0.32);
    style.track = Color::slateGray.opacity(0.12);
    return style;
}

} // namespace kavro
