#pragma once

// StyledButton: a button that paints itself in a ButtonStyle
// (button_style.h) around a label the caller gives: a text, a symbol, a
// symbol before a text, or any widget of the caller's.
//
//   auto* retry = new StyledButton(GlowingButton(), tr("Retry"), parent);
//   connect(retry, &QAbstractButton::clicked, ...);
//
//   auto* row = new StyledButton(HighlightingButtonStyle(8), parent);
//   row->setLabelWidget(std::move(rowContent));   // a whole row as the label
//
// Shadows, a border outside the button and the pressed scale reach beyond
// its rectangle; they are drawn by the widget's LayerEffect
// (layer_effect.h), so the button's size stays the style's. A button with
// only a symbol is announced by the symbol's name unless it has text or an
// accessible name.

#include "ui/design/animated_value.h"
#include "ui/design/button_style.h"
#include "ui/symbols/sf_symbol.h"

#include <QAbstractButton>

#include <memory>
#include <optional>

namespace kavro {

struct ButtonLabel {
    ButtonLabel() = default;
    // NOLINTBEGIN(google-explicit-constructor): a text or a symbol reads as the label it makes
    ButtonLabel(QString text)
        : text(std::move(text)) {}
    ButtonLabel(SFSymbol symbol)
        : symbol(std::move(symbol)) {}
    // NOLINTEND(google-explicit-constructor)
    ButtonLabel(QString text, std::optional<SFSymbol> symbol)
        : text(std::move(text))
        , symbol(std::move(symbol)) {}

    QString text;
    std::optional<SFSymbol> symbol; // drawn before the text
};

class StyledButton : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StyledButton)

public:
    explicit StyledButton(const ButtonStyle& style = PlainButtonStyle(), QWidget* parent = nullptr);
    StyledButton(const ButtonStyle& style, const ButtonLabel& label, QWidget* parent = nullptr);
    ~StyledButton() override;

    void setButtonStyle(const ButtonStyle& style);
    [[nodiscard]] const ButtonStyle& buttonStyle() const { return m_style; }

    // Sets the text (QAbstractButton::text) and the symbol.
    void setLabel(const ButtonLabel& label);
    void setSymbol(std::optional<SFSymbol> symbol);
    [[nodiscard]] const std::optional<SFSymbol>& symbol() const { return m_symbol; }

    // A widget of the caller's as the label, instead of text and symbol. The
    // button owns it and lays it out inside its padding; it takes no mouse
    // events, so presses and hovering reach the button.
    void setLabelWidget(std::unique_ptr<QWidget> widget);
    [[nodiscard]] QWidget* labelWidget() const { return m_labelWidget.get(); }

    // The label's colour instead of the style's foreground; none: the style's.
    void setLabelColor(std::optional<StyleColor> color);

    // Whether the pointer is over the button, and how far the hover fill has faded in (0...1).
    [[nodiscard]] bool isHovering() const { return m_hovering; }
    [[nodiscard]] qreal hoverProgress() const { return m_hover.value(); }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    [[nodiscard]] QFont labelFont() const;
    [[nodiscard]] QSizeF labelSize() const;
    [[nodiscard]] qreal symbolSide() const;
    [[nodiscard]] QRectF contentRect() const;
    [[nodiscard]] QRectF labelRect(const QRectF& content) const;
    [[nodiscard]] QColor labelColor() const;
    void paintLabel(QPainter& painter, const QRectF& content) const;
    void applyLayer();
    void layoutLabelWidget();
    void setHovering(bool hovering);

    ButtonStyle m_style;
    std::optional<SFSymbol> m_symbol;
    std::optional<StyleColor> m_labelColor;
    std::unique_ptr<QWidget> m_labelWidget; // a child
    bool m_hovering = false;
    AnimatedValue m_hover;
};

} // namespace kavro
