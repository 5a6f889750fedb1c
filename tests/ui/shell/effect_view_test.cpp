#include "ui/shell/effect_view.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace kavro {
namespace {

// Renders `view` over an opaque backdrop so the material's translucency shows.
QImage renderOver(QWidget& view, QColor backdrop) {
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(backdrop);
    QPainter painter(&image);
    view.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.end();
    return image;
}

TEST(EffectView, MaterialsKeepTheirLightnessAndLetTheBackdropThrough) {
    EffectView hud(VisualEffectMaterial::hudWindow);
    EffectView content(VisualEffectMaterial::contentBackground);
    for (EffectView* view : {&hud, &content})
        view->resize(40, 30);

    const QColor overWhite = renderOver(hud, Qt::white).pixelColor(20, 15);
    const QColor overBlack = renderOver(hud, Qt::black).pixelColor(20, 15);
    EXPECT_LT(overWhite.lightness(), 100) << "the heads-up surface stays dark";
    EXPECT_GT(overWhite.lightness(), overBlack.lightness()) << "and translucent";

    EXPECT_GT(renderOver(content, Qt::black).pixelColor(20, 15).lightness(), 200);
    EXPECT_LT(effectColor(VisualEffectMaterial::contentBackground).alpha(), 255);
}

TEST(EffectView, FillsOnlyItsShapeAndNeverTakesTheMouse) {
    EffectView view(VisualEffectMaterial::hudWindow);
    view.resize(100, 100);
    QPainterPath circle;
    circle.addEllipse(QRectF(25, 25, 50, 50));
    view.setShape(circle);

    const QImage image = renderOver(view, Qt::white);
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white)) << "outside the shape nothing is painted";
    EXPECT_NE(image.pixelColor(50, 50), QColor(Qt::white));
    EXPECT_TRUE(view.testAttribute(Qt::WA_TransparentForMouseEvents));
}

} // namespace
} // namespace kavro
