#pragma once

// An image of a symbol (the counterpart of an image made from an SFSymbol).
// It draws the symbol and nothing else: no frame, no background. Size and
// colour come from the widget, as they come from the surrounding view there:
// by default the symbol is as tall as the widget's font and takes the
// palette's text colour; a resizable view fills its smaller side instead.

#include "ui/symbols/sf_symbol.h"
#include "ui/symbols/symbol_painter.h"

#include <QWidget>

#include <optional>

namespace kavro {

class SymbolView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SymbolView)

public:
    explicit SymbolView(SFSymbol symbol, QWidget* parent = nullptr);

    [[nodiscard]] const SFSymbol& symbol() const { return m_symbol; }
    void setSymbol(SFSymbol symbol);

    // A fixed colour; none follows the palette's window text.
    void setColor(std::optional<QColor> color);
    [[nodiscard]] QColor effectiveColor() const;

    void setWeight(SymbolWeight weight);
    // Fill the widget (the smaller side) rather than keep the font's size.
    void setResizable(bool resizable);

    // The side of the symbol's square in pixels when not resizable.
    [[nodiscard]] int symbolSize() const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    SFSymbol m_symbol;
    std::optional<QColor> m_color;
    SymbolWeight m_weight = SymbolWeight::regular;
    bool m_resizable = false;
};

} // namespace kavro
