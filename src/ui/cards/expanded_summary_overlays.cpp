#include "ui/cards/expanded_summary_overlays.h"

#include "ui/cards/cards_texts.h"
#include "ui/cards/expanded_summary_model.h"
#include "ui/cards/theme_icon.h"
#include "ui/design/async_button.h"
#include "ui/design/focus_scope.h"
#include "ui/design/layer_effect.h"
#include "ui/design/motion.h"
#include "ui/design/shapes.h"
#include "ui/design/styled_button.h"
#include "ui/design/text_style.h"
#include "ui/design/theme_scope.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace kavro {

namespace {

constexpr int kPopupOffset = 10;
constexpr int kPopupMargin = 20;
constexpr int kPopupPadding = 12;
constexpr qreal kPopupRadius = 16;
constexpr qreal kPopupShadowRadius = 7.5;
constexpr qreal kOverlayButtonRadius = 8;
constexpr int kButtonPadding = 12;
constexpr int kButtonSpacing = 8;
// A running deletion dims its button.
constexpr double kBusyOpacity = 0.5;

ButtonStyle popupButtonStyle(const StyleColor& background, std::optional<StyleColor> foreground) {
    ButtonStyle style = PlainButtonStyle();
    style.padding = QMarginsF(kButtonPadding, kButtonPadding, kButtonPadding, kButtonPadding);
    style.sizing = ButtonSizing::fullWidth;
    style.background = background;
    style.cornerRadius = kOverlayButtonRadius;
    style.foreground = std::move(foreground);
    style.pressedLabelOpacity = 1.0;
    return style;
}

} // namespace

// ThemePicker -----------------------------------------------------------------

ThemePicker::ThemePicker(ExpandedSummaryModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_open(model.colorOptionsExpanded() ? 1.0 : 0.0) {
    const QList<ThemeFile> themes = m_model.themes();
    for (const ThemeFile& theme : themes) {
        auto* swatch = new ThemeIcon(false, this);
        setThemeFile(*swatch, theme);
        swatch->setToolTip(theme.id());
        swatch->setAccessibleName(CardsTexts::themeColorName + QStringLiteral(": ") + theme.id());
        connect(swatch, &QAbstractButton::clicked, this,
                [this, id = theme.id()] { startDetached(m_model.changeTheme(id)); });
        m_swatches.append(swatch);
    }
    connect(&m_model, &ExpandedSummaryModel::stateChanged, this, &ThemePicker::sync);
    connect(&m_model, &ExpandedSummaryModel::themeFileChanged, this, &ThemePicker::sync);
    connect(&m_open, &AnimatedValue::valueChanged, this, &ThemePicker::applyProgress);
    sync();
    applyProgress();
}

ThemePicker::~ThemePicker() = default;

int ThemePicker::openOffset() const {
    return static_cast<int>((m_swatches.size() + 1) * ThemeIcon::kSide);
}

void ThemePicker::place(const QRect& button) {
    m_button = button;
    const int height = static_cast<int>(m_swatches.size()) * (ThemeIcon::kSide + kSpacing);
    // The swatches' shadows are drawn inside the column: it leaves them room
    // to fade out on every side rather than cut them at its edge.
    const int reach = ThemeIcon::shadowReach();
    setGeometry(button.left() - reach, button.top() - openOffset() - reach, ThemeIcon::kSide + 2 * reach,
                openOffset() + height + 2 * reach);
    applyProgress();
}

void ThemePicker::setButton(QWidget& button) {
    m_themeButton = &button;
}

void ThemePicker::sync() {
    const bool open = m_model.colorOptionsExpanded();
    const QString current = m_model.themeFile().id();
    // A swatch chosen from the keyboard is disabled while its colour is
    // stored and folds away after: the focus goes back to the theme button.
    const bool clickable = open && !m_model.isRecoloring();
    if (!clickable && m_themeButton && isAncestorOf(QApplication::focusWidget()))
        m_themeButton->setFocus(Qt::OtherFocusReason);
    for (ThemeIcon* swatch : m_swatches) {
        swatch->setSelected(themeFile(*swatch).id() == current);
        // Disabled while closed (nothing to click) and while a colour is being stored.
        swatch->setEnabled(clickable);
    }
    if (!qFuzzyCompare(m_open.target(), open ? 1.0 : 0.0))
        m_open.animateTo(open ? 1.0 : 0.0);
}

void ThemePicker::applyProgress() {
    const qreal progress = std::clamp(m_open.value(), 0.0, 1.0);
    // Open, the column stands (themes + 1) × 25 above the button; closed, every
    // swatch lies folded onto the button.
    for (qsizetype i = 0; i < m_swatches.size(); ++i) {
        const qreal openY = static_cast<qreal>(i) * (ThemeIcon::kSide + kSpacing);
        const qreal closedY = openOffset();
        m_swatches[i]->move(ThemeIcon::shadowReach(),
                            ThemeIcon::shadowReach() +
                                static_cast<int>(std::lround(closedY + (openY - closedY) * progress)));
    }
    setVisible(progress > 0.001);
    if (isVisible())
        raise();
}

// DeleteConfirmation ----------------------------------------------------------

DeleteConfirmation::DeleteConfirmation(ExpandedSummaryModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_title(new QLabel(QString(CardsTexts::deleteSummaryTitle), this))
    , m_question(new QLabel(QString(CardsTexts::deleteSummaryQuestion), this))
    // Both grounds are fixed colours, so their labels are too: the palette's
    // light text of a dark appearance vanished on the grey, and white on the
    // designed pink read 3.3:1; the danger colour's darker shade keeps 5:1.
    , m_cancel(new StyledButton(popupButtonStyle(Color::slateGray, StyleColor(Color::black())),
                                ButtonLabel(QString(CardsTexts::cancel)), this))
    , m_delete(new StyledButton(popupButtonStyle(Color::dangerInkLight, StyleColor(Color::white())),
                                ButtonLabel(QString(CardsTexts::deleteLabel)), this)) {
    for (QLabel* label : {m_title, m_question}) {
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPopupMargin + kPopupPadding, kPopupMargin + kPopupPadding,
                               kPopupMargin + kPopupPadding, kPopupMargin + kPopupPadding);
    layout->addWidget(m_title);
    layout->addWidget(m_question);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(kButtonSpacing);
    buttons->addWidget(m_cancel, 1);
    buttons->addWidget(m_delete, 1);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // It asks for the keyboard's answer too, Cancel first, and hands the
    // focus back where it was once it closes.
    (new FocusTrap(*this))->setInitialFocus(m_cancel);
    connect(m_cancel, &QAbstractButton::clicked, &m_model, &ExpandedSummaryModel::cancelDeleteConfirmation);
    connect(m_delete, &QAbstractButton::clicked, this, [this] { startDetached(m_model.deleteSummary()); });
    connect(&m_model, &ExpandedSummaryModel::stateChanged, this, &DeleteConfirmation::sync);
    layerEffect(*this).setShadows({});
    applyTheme();
    sync();
}

DeleteConfirmation::~DeleteConfirmation() = default;

void DeleteConfirmation::place(const QRect& button) {
    m_button = button;
    const QSize size =
        sizeHint().expandedTo(QSize(kMinimumWidth + 2 * kPopupMargin, kMinimumHeight + 2 * kPopupMargin));
    // Its bottom-leading corner hangs 10 left of and 10 below the button's.
    const QPoint bottomLeft(button.left() - kPopupOffset, button.bottom() + 1 + kPopupOffset);
    setGeometry(bottomLeft.x(), bottomLeft.y() - size.height(), size.width(), size.height());
}

void DeleteConfirmation::sync() {
    setVisible(m_model.presentingDeleteConfirmation());
    if (isVisible())
        raise();
    const bool deleting = m_model.isDeleting();
    m_delete->setEnabled(!deleting);
    m_cancel->setEnabled(!deleting);
    m_delete->setLabelColor(deleting
                                ? std::optional<StyleColor>(StyleColor(Color::white().opacity(kBusyOpacity)))
                                : std::nullopt);
}

bool DeleteConfirmation::event(QEvent* event) {
    if (event->type() == themeChangeEventType() || event->type() == textSizeChangeEventType() ||
        event->type() == QEvent::ParentChange)
        applyTheme();
    return QWidget::event(event);
}

void DeleteConfirmation::applyTheme() {
    const TextSize size = textSize(*this);
    QFont title = textFont(TextStyle::body, size);
    title.setWeight(QFont::Medium);
    m_title->setFont(title);
    m_question->setFont(textFont(TextStyle::body2, size));
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, StyleColor::role(ThemeRole::dried).resolve(*this));
    m_title->setPalette(pal);
    m_question->setPalette(pal);
    const QFont buttonFont = textFont(TextStyle::body, size);
    m_cancel->setFont(buttonFont);
    m_delete->setFont(buttonFont);
    layerEffect(*this).setShadows({{StyleColor::role(ThemeRole::juice, 0.5), kPopupShadowRadius, {0, 0}}});
    if (!m_button.isNull())
        place(m_button);
    update();
}

void DeleteConfirmation::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ground = QRectF(rect()).adjusted(kPopupMargin, kPopupMargin, -kPopupMargin, -kPopupMargin);
    painter.fillPath(continuousRoundedRect(ground, kPopupRadius),
                     StyleColor::role(ThemeRole::ice).resolve(*this));
}

} // namespace kavro
