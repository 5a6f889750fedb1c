#pragma once

// The product logo: the picture "kavro" in a square of `diameter`, lifted by
// three soft coloured shadows (a cyan glow far below, a lilac one nearer, a
// plum one close under the mark).
//
//   auto* logo = new KavroLogo(64, parent);   // the dashboard's today panel
//
// The shadows reach beyond the square, mostly downwards. A widget cannot
// paint outside itself, so the logo keeps room for them: the widget is the
// square plus shadowMargins(), and its contents rect is the square (a layout
// that lines the logo up with its neighbours aligns that). A diameter of 0
// gives an empty widget of no size.
//
// Threads: UI thread only.

#include <QImage>
#include <QMargins>
#include <QWidget>

#include <optional>

namespace kavro {

class KavroLogo final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(KavroLogo)

public:
    // One shadow, in the order they are applied (each shadows all before it).
    struct Shadow {
        double red, green, blue; // sRGB
        double opacity;
        double radius; // blur, in points
        double x, y;   // offset, in points (y down)
    };
    static constexpr Shadow kShadows[] = {
        {0.0, 1.0, 0.94, 0.19, 18.0, 0.0, 56.0},
        {0.83, 0.68, 1.0, 0.58, 14.0, 0.0, 25.0},
        {0.72, 0.15, 0.46, 0.21, 12.5, 0.0, 6.0},
    };

    explicit KavroLogo(int diameter, QWidget* parent = nullptr);
    ~KavroLogo() override;

    [[nodiscard]] int diameter() const { return m_diameter; }
    // The room the shadows take around the square (none for a diameter of 0).
    [[nodiscard]] QMargins shadowMargins() const;
    // The logo with its shadows, square and margins, at `devicePixelRatio`.
    [[nodiscard]] QImage render(qreal devicePixelRatio) const;
    // How many times this logo blurred its shadows itself, finding them
    // neither kept from its last render() nor made by another logo of its size.
    [[nodiscard]] int shadowsMade() const { return m_shadowsMade; }

    // Where, in this widget, whatever holds the logo ends below it (its
    // panel's bottom edge): the shadows fade out over the kFloorFade points
    // above that row instead of stopping hard at it. The square itself never
    // fades. None: the shadows are drawn whole.
    static constexpr int kFloorFade = 24;
    void setShadowFloor(std::optional<int> floor);
    // What paintEvent draws: render() faded towards the floor.
    [[nodiscard]] QImage shown(qreal devicePixelRatio) const;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_diameter;
    std::optional<int> m_floor;
    QImage m_cache; // shown() at the last device pixel ratio
    // render() at the last device pixel ratio: a new floor (the Today panel
    // sets one at each change of layout) fades it again without blurring, even
    // once the shared pixmap cache has let the logo go for larger pictures.
    mutable QImage m_rendered;
    mutable int m_shadowsMade = 0;
};

} // namespace kavro
