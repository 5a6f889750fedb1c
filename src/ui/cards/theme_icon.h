#pragma once

// ThemeIcon: the swatch of one theme in the expanded summary's theme picker.
// A 25-point rounded square in the theme's palest colour with a soft shadow
// of its strong colour and the "textformat" symbol on it; its outline is the
// accent colour when it is the summary's current theme. The theme is the one
// in force at the swatch (setThemeFile on it or an ancestor), so one type
// shows every theme.
//
//   auto* swatch = new ThemeIcon(/*selected=*/true, parent);
//   setThemeFile(*swatch, ThemeFactory::pink());
//   connect(swatch, &QAbstractButton::clicked, picker, [=] { choose(pink); });
//
// A disabled swatch (as in a closed picker) ignores clicks.
//
// Threads: the GUI thread.

#include <QAbstractButton>

namespace kavro {

class ThemeIcon final : public QAbstractButton {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThemeIcon)

public:
    static constexpr int kSide = 25;

    explicit ThemeIcon(bool selected, QWidget* parent = nullptr);
    ~ThemeIcon() override;

    [[nodiscard]] bool isSelected() const { return m_selected; }
    void setSelected(bool selected);

    // The outline's colour now: the accent at 0.3 when selected, else the theme's juice at 0.1.
    [[nodiscard]] QColor outlineColor() const;

    [[nodiscard]] QSize sizeHint() const override { return {kSide, kSide}; }

    // How far the swatch's shadow reaches beyond its square, in whole points:
    // what a parent must leave free around it for the shadow to fade out.
    [[nodiscard]] static int shadowReach();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateShadow();

    bool m_selected;
};

} // namespace kavro
