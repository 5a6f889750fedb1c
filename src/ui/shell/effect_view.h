#pragma once

// EffectView: the frosted backdrop that panels and cards lay behind their
// content.
//
// The desktop's compositor offers no "blend with what lies behind the
// window" material to applications, and sampling the windows under ours
// would mean capturing the user's screen. So a material here is a tinted,
// translucent fill: translucent where the window is (a composited desktop
// shows the desktop through it), a solid colour of the same tint where it is
// not. Each material keeps the lightness of its platform counterpart, so
// text designed for it stays readable.
//
// The view paints nothing but the fill, inside `shape` when one is set (the
// caller's rounded outline; the whole rectangle otherwise), and never takes
// mouse events: whatever is laid over it handles them. Widgets that paint
// their own backgrounds use paintEffect() for the same look.

#include <QPainterPath>
#include <QWidget>

class QPainter;

namespace kavro {

// The materials in use, by their platform raw values.
enum class VisualEffectMaterial : int {
    hudWindow = 13,         // dark heads-up-display surface (the Iris panel)
    contentBackground = 18, // light surface behind content (cards)
};

// The fill colour standing in for `material`, alpha included.
[[nodiscard]] QColor effectColor(VisualEffectMaterial material);

// Fills `shape` with `material`'s colour, antialiased.
void paintEffect(QPainter& painter, const QPainterPath& shape, VisualEffectMaterial material);

class EffectView : public QWidget {
    Q_OBJECT
public:
    explicit EffectView(VisualEffectMaterial material, QWidget* parent = nullptr);

    [[nodiscard]] VisualEffectMaterial material() const { return material_; }

    // The outline to fill, in the view's coordinates; an empty path (the
    // default) fills the whole view.
    void setShape(const QPainterPath& shape);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VisualEffectMaterial material_;
    QPainterPath shape_;
};

} // namespace kavro
