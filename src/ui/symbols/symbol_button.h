#pragma once

// A button whose label is a symbol's image alone (the counterpart of a button
// made from an SFSymbol and an action, with or without a role). It reads the
// symbol once, when built, and keeps its image. The plain look here draws the
// symbol in the palette's button text, dimmed while pressed or disabled;
// styled buttons paint their own chrome with paintSymbol(). Screen readers
// hear the symbol's name unless an accessible name is set.

#include "ui/symbols/sf_symbol.h"
#include "ui/symbols/symbol_painter.h"

#include <QAbstractButton>

#include <functional>
#include <optional>

namespace kavro {

// What a button means to the user, as the toolkit's button roles say it.
enum class ButtonRole {
    destructive,
    cancel,
};

class SymbolButton final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SymbolButton)

public:
    explicit SymbolButton(const SFSymbol& symbol, QWidget* parent = nullptr);
    SymbolButton(const SFSymbol& symbol, std::function<void()> action, QWidget* parent = nullptr);
    SymbolButton(const SFSymbol& symbol, std::optional<ButtonRole> role, std::function<void()> action,
                 QWidget* parent = nullptr);

    [[nodiscard]] std::optional<ButtonRole> role() const { return m_role; }
    // The image the button was built with.
    [[nodiscard]] const SFSymbol& symbol() const { return m_symbol; }

    void setWeight(SymbolWeight weight);

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SFSymbol m_symbol;
    std::optional<ButtonRole> m_role;
    SymbolWeight m_weight = SymbolWeight::regular;
};

} // namespace kavro
