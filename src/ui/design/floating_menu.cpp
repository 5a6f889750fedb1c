#include "ui/design/floating_menu.h"

#include "ui/design/click_off.h"
#include "ui/design/focus_scope.h"
#include "ui/design/frame_watcher.h"
#include "ui/design/layer_effect.h"
#include "ui/design/motion.h"
#include "ui/design/styled_button.h"
#include "ui/design/theme_scope.h"
#include "ui/symbols/symbol_view.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace kavro {
namespace {

constexpr int kPanelTop = 45; // the panel's top edge below the button's top
constexpr int kPanelPadding = 8;
constexpr int kPanelMinimumWidth = 133;
constexpr qreal kPanelRadius = 16.0;
constexpr int kRowMinimumWidth = 120;
constexpr int kLabelSpacing = 4;

// The panel: the rows on the window's background colour.
class MenuPanel final : public QWidget {
public:
    explicit MenuPanel(QWidget* parent)
        : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().window());
    }
};

} // namespace

DropdownButtonStyle::DropdownButtonStyle(StyleColor hoveringColor) {
    padding = {8, 8, 8, 8};
    cornerRadius = 8.0;
    hoverBackground = hoveringColor;
    hoverAnimates = false; // a row's highlight follows the pointer at once
}

FloatingMenuStyle::FloatingMenuStyle(bool filled) {
    padding = {16, 12, 12, 12};
    cornerRadius = 50.0;
    if (filled) {
        background = StyleColor::byAppearance(Color::white(), Color::windowBackground());
        shadows = {{Color::slateGray.opacity(0.15), 32.0, {0.0, 0.0}}};
    } else {
        // Centred on the edge, as a stroke of the pill's outline.
        border = ButtonBorder{Color::slateGrayHalf, 0.0, 1.0};
    }
}

FloatingMenu::FloatingMenu(bool closeAfterClick, ViewList content, std::unique_ptr<QWidget> label,
                           QWidget* parent)
    : QWidget(parent)
    , m_model(closeAfterClick)
    , m_button(new StyledButton(PlainButtonStyle(), this))
    , m_panel(new MenuPanel(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_button);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    auto buttonLabel = std::make_unique<QWidget>();
    auto* labelRow = new QHBoxLayout(buttonLabel.get());
    labelRow->setContentsMargins(0, 0, 0, 0);
    labelRow->setSpacing(kLabelSpacing);
    if (label)
        labelRow->addWidget(label.release(), 0, Qt::AlignVCenter);
    labelRow->addWidget(new SymbolView(SFSymbol::chevron_down, buttonLabel.get()), 0, Qt::AlignVCenter);
    m_button->setLabelWidget(std::move(buttonLabel));

    m_panel->hide();
    m_panel->setMinimumWidth(kPanelMinimumWidth);
    auto* rows = new QVBoxLayout(m_panel);
    rows->setContentsMargins(kPanelPadding, kPanelPadding, kPanelPadding, kPanelPadding);
    rows->setSpacing(0);
    const DropdownButtonStyle rowStyle(Color::mutedGray.opacity(0.15));
    for (auto& row : std::move(content).release()) {
        if (auto* button = qobject_cast<StyledButton*>(row.get())) {
            button->setButtonStyle(rowStyle);
            button->setMinimumWidth(kRowMinimumWidth);
        }
        // A row pressed from the keyboard is a click in the panel too (a
        // click with the pointer is seen as it ends, below).
        if (auto* button = qobject_cast<QAbstractButton*>(row.get()))
            connect(button, &QAbstractButton::clicked, &m_model, &FloatingMenuModel::tapInPanel,
                    Qt::QueuedConnection);
        rows->addWidget(row.release(), 0, Qt::AlignHCenter);
    }
    m_trap = new FocusTrap(*m_panel);
    LayerEffect& layer = layerEffect(*m_panel);
    layer.setClipRadius(kPanelRadius);
    layer.setShadows({{Color::black().opacity(0.5), 16.0, {0.0, 9.0}}});
    layer.setOpacity(0.0);
    watchTaps(*m_panel);

    dismissOnClickOff(*m_panel, [this](const ClickOffPress& press) {
        const QRectF button(m_button->mapToGlobal(QPointF(0, 0)), QSizeF(m_button->size()));
        const QWindow* buttonWindow = window()->windowHandle();
        const bool onButton = press.window == buttonWindow && button.contains(press.globalPosition);
        m_model.clickOff(onButton);
    });
    connect(m_button, &QAbstractButton::clicked, &m_model, &FloatingMenuModel::activate);
    // After released() comes the click, if any: the press is over once both were handled.
    connect(m_button, &QAbstractButton::released, this, [this] {
        QMetaObject::invokeMethod(&m_model, &FloatingMenuModel::pressEnded, Qt::QueuedConnection);
    });
    connect(&m_model, &FloatingMenuModel::openChanged, this, &FloatingMenu::showOpen);
    connect(&m_opacity, &AnimatedValue::valueChanged, this, [this](qreal opacity) {
        if (m_panel)
            layerEffect(*m_panel).setOpacity(std::clamp(opacity, 0.0, 1.0));
    });
    connect(&m_opacity, &AnimatedValue::finished, this, [this] {
        if (m_panel && !m_model.isOpen())
            m_panel->hide();
    });
    readFrame(*m_button, FrameSpace::global(), [this](const QRectF&) { placePanel(); });
}

FloatingMenu::~FloatingMenu() {
    // Shown, the panel belongs to the window, which may outlive the menu.
    if (m_panel && m_panel->parent() != this) {
        m_panel->hide();
        m_panel->deleteLater();
    }
}

void FloatingMenu::watchTaps(QWidget& widget) {
    widget.installEventFilter(this);
    for (QWidget* child : widget.findChildren<QWidget*>())
        child->installEventFilter(this);
}

bool FloatingMenu::isEscapeForPanel(QObject* watched, QEvent* event) const {
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const auto* target = qobject_cast<QWidget*>(watched);
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier || target == nullptr || !m_panel ||
        !m_model.isOpen() || target->window() != m_panel->window())
        return false;
    // Not while something else laid over the window holds the keys.
    const FocusTrap* holding = FocusTrap::holding(*target->window());
    return holding == nullptr || holding == m_trap;
}

bool FloatingMenu::eventFilter(QObject* watched, QEvent* event) {
    if (isEscapeForPanel(watched, event)) {
        // Taken before any shortcut of the window's: the key is the menu's.
        event->accept();
        if (event->type() == QEvent::KeyPress)
            m_model.dismiss();
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && m_panel &&
        (watched == m_panel || m_panel->isAncestorOf(qobject_cast<QWidget*>(watched)))) {
        // After the row's own click has run.
        QMetaObject::invokeMethod(&m_model, &FloatingMenuModel::tapInPanel, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}

void FloatingMenu::showOpen(bool open) {
    if (!m_panel)
        return;
    m_appEvents.setOn(open);
    if (!open)
        m_trap->release(); // the focus goes back to the button as the panel starts to fade
    m_panel->setEnabled(open);
    if (open) {
        QWidget* host = window();
        if (m_panel->parentWidget() != host && host != this)
            m_panel->setParent(host);
        setThemeFile(*m_panel, themeFile(*this));
        placePanel();
        // A keyboard user opened it: the focus goes into it.
        m_trap->setArmed(m_button->hasFocus());
        m_panel->hide(); // still fading out: shown anew, it takes the focus again
        m_panel->show();
        m_panel->raise();
    }
    m_opacity.animateTo(open ? 1.0 : 0.0, Animation::standardSpring());
}

void FloatingMenu::placePanel() {
    if (!m_panel || m_panel->parentWidget() == nullptr)
        return;
    m_panel->adjustSize();
    QWidget* host = m_panel->parentWidget();
    const QPoint buttonTop = m_button->mapTo(window(), QPoint(0, 0));
    const QPoint inHost = host == window() ? buttonTop : host->mapFrom(window(), buttonTop);
    int x = inHost.x() + (m_button->width() - m_panel->width()) / 2;
    // Centred on the button, but never cut off by the window's edges when it fits in it.
    if (m_panel->width() <= host->width())
        x = std::clamp(x, 0, host->width() - m_panel->width());
    m_panel->move(x, inHost.y() + kPanelTop);
}

} // namespace kavro
