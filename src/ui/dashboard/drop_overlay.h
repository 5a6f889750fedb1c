#pragma once

// DropOverlay: what the dashboard window draws over everything but the search
// popup while files are dragged over the Today panel. A wash of blue (70 %,
// 90 % over a light window) under the "drop" art, blurred, turned and faded,
// with two white lines of text in the middle: an invitation and what a drop
// does.
//
//   auto* overlay = new DropOverlay(window);   // covers its parent, hidden
//   overlay->setVisible(dragging);
//
// It only draws: every mouse, drag and drop event passes through it to the
// panel beneath, which accepts the drop. Main thread only.

#include "ui/design/appearance.h"

#include <QColor>
#include <QImage>
#include <QTimer>
#include <QWidget>

class QLabel;

namespace kavro {

class DropOverlay final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DropOverlay)

public:
    // The art's frame before it is turned, its turn and its fading.
    static constexpr qreal kArtWidth = 2997.96338;
    static constexpr qreal kArtHeight = 1674.91882;
    static constexpr qreal kArtRotation = 145.17;
    static constexpr qreal kArtOpacity = 0.8;
    static constexpr qreal kArtBlurRadius = 24;
    static constexpr qreal kBackgroundOpacity = 0.7;
    // Over a light window the wash at 0.7 leaves the white text at 2.4:1;
    // this much more of it keeps 3:1 while the panel still shows through.
    static constexpr qreal kLightBackgroundOpacity = 0.9;
    static constexpr int kTextMaxWidth = 500;
    static constexpr int kTextSpacing = 24;
    static constexpr int kTitlePointSize = 54;
    static constexpr int kSubtitlePointSize = 18;

    explicit DropOverlay(QWidget* parent = nullptr);
    ~DropOverlay() override;

    [[nodiscard]] QLabel& titleLabel() const { return *m_title; }
    [[nodiscard]] QLabel& subtitleLabel() const { return *m_subtitle; }
    // The wash under the art: sRGB (0.38, 0.5, 0.82) at 70 % over a dark
    // window, at 90 % over a light one.
    [[nodiscard]] static QColor backgroundColor(ColorScheme scheme);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void followParent();
    [[nodiscard]] const QImage& art();

    QLabel* m_title;
    QLabel* m_subtitle;
    // The blurred art at a fraction of its frame: blurring the full frame
    // would cost far more and looks the same once it is this soft.
    QImage m_art;
    // The ground and the turned art at the overlay's size, and the ground it was drawn on.
    QImage m_frame;
    QColor m_frameGround;
    // Draws the frame while the overlay is hidden, a moment after its size
    // changes: the drag that shows it then costs no turning and blurring.
    QTimer m_prepare;
};

} // namespace kavro
