#pragma once

// CornerShadingView: the large soft glow behind the Iris panel's small pills.
// A capsule of 703.14105 × 163 points in the glow colour, blurred by 40
// points, turned 10.4° clockwise about its centre and shifted by (−offset,
// +offset) from the centre of the view it lies behind. The colour is the
// appearance manager's average desktop colour, followed as it changes, or a
// fixed override.
//
// The glow reaches far beyond the pill, so the widget is sized to the glow
// (geometryFor() places it) and is a sibling behind the pill rather than its
// child. It never takes the pointer.
//
//   auto* glow = new CornerShadingView(-35, &appearance, std::nullopt, panel);
//   glow->setGeometry(glow->geometryFor(pill->geometry()));
//   glow->lower();
//
// Main thread only.

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace kavro {

class AppearanceManager;

class CornerShadingView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CornerShadingView)

public:
    static constexpr qreal kCapsuleWidth = 703.14105;
    static constexpr qreal kCapsuleHeight = 163.0;
    static constexpr qreal kBlurRadius = 40.0;
    static constexpr qreal kRotationDegrees = 10.4;

    // `appearance` may be null only with an override.
    CornerShadingView(qreal offset, AppearanceManager* appearance, std::optional<QColor> colorOverride,
                      QWidget* parent = nullptr);
    ~CornerShadingView() override;

    [[nodiscard]] qreal offset() const { return m_offset; }
    [[nodiscard]] QColor glowColor() const;
    // The glow's centre for a caller at `callerRect`.
    [[nodiscard]] QPointF glowCentre(const QRectF& callerRect) const;
    // The widget's geometry that holds the whole glow for a caller at `callerRect`.
    [[nodiscard]] QRect geometryFor(const QRectF& callerRect) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void render();

    qreal m_offset;
    QPointer<AppearanceManager> m_appearance;
    std::optional<QColor> m_override;
    QImage m_glow; // the blurred, turned capsule at a quarter of its size
    QColor m_renderedColor;
};

} // namespace kavro
