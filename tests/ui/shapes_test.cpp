#include "ui/design/frame_watcher.h"
#include "ui/design/layer_effect.h"
#include "ui/design/shadow.h"
#include "ui/design/shapes.h"
#include "ui/design/view_list.h"

#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace kavro {
namespace {

struct CornerCase {
    const char* name;
    RoundedCorners corners;
    QRectF rect;
    std::vector<QPointF> inside;
    std::vector<QPointF> outside;
};

class RoundedCornersTable : public ::testing::TestWithParam<CornerCase> {};

TEST_P(RoundedCornersTable, Outline) {
    const CornerCase& c = GetParam();
    const QPainterPath path = c.corners.path(c.rect);
    EXPECT_EQ(path.boundingRect(), QRectF(QPointF(0, 0), c.rect.size()));
    for (const QPointF& p : c.inside)
        EXPECT_TRUE(path.contains(p)) << p.x() << "," << p.y();
    for (const QPointF& p : c.outside)
        EXPECT_FALSE(path.contains(p)) << p.x() << "," << p.y();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RoundedCornersTable,
    ::testing::Values(
        // Radii of 0: a plain rectangle, its corners filled.
        CornerCase{"Square", {0, 0, 0, 0}, {0, 0, 100, 40}, {{0.5, 0.5}, {99.5, 39.5}}, {}},
        // 30 in a 40-high rectangle is limited to 20: (6, 6) lies inside a radius of 20, not of 30.
        CornerCase{"LimitedToHalfTheHeight", {30, 0, 0, 0}, {0, 0, 100, 40}, {{6, 6}, {99.5, 0.5}}, {{5, 5}}},
        // All 30: a capsule, whose ends are half circles.
        CornerCase{"Capsule", {30, 30, 30, 30}, {0, 0, 100, 40}, {{2, 20}, {50, 0.5}}, {{2, 8}, {98, 32}}},
        CornerCase{"EachCornerItsOwn",
                   {0, 10, 20, 0},
                   {0, 0, 100, 40},
                   {{0.5, 0.5}, {99.5, 39.5}, {97, 3}},
                   {{99.5, 0.5}, {1, 39}}},
        // Negative radii count as 0.
        CornerCase{"NegativeIsSquare", {-5, -5, -5, -5}, {0, 0, 100, 40}, {{0.5, 0.5}, {99.5, 39.5}}, {}},
        // The rectangle's origin is not used: the path lies at (0, 0) with the rectangle's size.
        CornerCase{
            "OriginIgnored", {10, 10, 10, 10}, {30, 50, 100, 40}, {{50, 20}, {0.5, 20}}, {{1, 1}, {80, 70}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ContinuousRoundedRect, EasesIntoItsCornersAndBecomesACapsuleWhenLarge) {
    const QRectF rect(10, 10, 100, 60);
    const QPainterPath continuous = continuousRoundedRect(rect, 10);
    EXPECT_EQ(continuous.boundingRect(), rect);
    EXPECT_TRUE(continuous.contains(QPointF(60, 10.5)));
    EXPECT_TRUE(continuous.contains(QPointF(10.5, 40)));
    EXPECT_FALSE(continuous.contains(QPointF(11, 11)));
    // The eased corner leaves the straight top edge about 1.53 radii before the corner,
    // where a circular corner leaves it one radius before.
    const QPainterPath::Element leaves = continuous.elementAt(1);
    EXPECT_NEAR(leaves.x, rect.right() - 15.2866, 1e-3);
    EXPECT_EQ(leaves.y, rect.top());
    EXPECT_NE(continuous, circularRoundedRect(rect, 10));
    // A radius near or over half the height gives round ends.
    const QPainterPath capsule = continuousRoundedRect(rect, 50);
    EXPECT_EQ(capsule, circularRoundedRect(rect, 30));
    EXPECT_TRUE(capsule.contains(QPointF(11, 40)));
    EXPECT_FALSE(capsule.contains(QPointF(12, 14)));
    EXPECT_TRUE(continuousRoundedRect(rect, 0).contains(QPointF(10.5, 10.5)));
}

TEST(Shadows, AreCastBelowTheImageInLayers) {
    QImage square(10, 10, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::white);
    const ResolvedShadow down{QColor(0, 0, 255), 2.0, {0, 4}};
    const ShadowedImage one = castShadows(square, {down});
    // Three radii of blur each way, shifted four points down.
    EXPECT_EQ(one.margins, QMarginsF(6, 2, 6, 10));
    EXPECT_EQ(one.image.size(), QSize(22, 22));
    const auto alphaAt = [](const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); };
    EXPECT_EQ(one.image.pixel(6 + 5, 2 + 5), qRgb(255, 255, 255)); // the caster is untouched
    EXPECT_GT(alphaAt(one.image, 6 + 5, 2 + 11), 100);             // just below it, the shadow
    EXPECT_LT(alphaAt(one.image, 6 + 5, 2 + 11), 255);
    EXPECT_EQ(alphaAt(one.image, 0, 0), 0);
    EXPECT_LT(alphaAt(one.image, 6 + 5, 1), alphaAt(one.image, 6 + 5, 2 + 11)); // weaker above than below

    // A second layer is cast by the caster together with the first shadow, so it reaches further.
    const ResolvedShadow further{QColor(255, 0, 0), 2.0, {0, 4}};
    const ShadowedImage two = castShadows(square, {down, further});
    EXPECT_EQ(two.margins, QMarginsF(12, 4, 12, 20));
    EXPECT_EQ(shadowMargins(std::vector<ResolvedShadow>{down, further}), two.margins);
    EXPECT_GT(alphaAt(two.image, 12 + 5, 4 + 10 + 8), 0);
}

// A rounded rectangle's shadow, cut from one blurred square and laid in each
// colour asked for, is the shadow the whole rectangle casts in that colour;
// the window blurs the shape once for all its colours.
TEST(RoundedRectShadow, IsTheShadowTheRectangleCastsInEveryColourFromOneBlur) {
    QWidget window;
    window.resize(220, 200);
    const QRectF card(50, 40, 120, 90);
    constexpr qreal kRadius = 14;
    RoundedRectShadow shadow;
    for (const QColor& colour : {QColor(200, 30, 60, 128), QColor(20, 90, 220, 255)}) {
        const ResolvedShadow layer{colour, 6.0, {0, 3}};
        QImage cut(window.size(), QImage::Format_ARGB32_Premultiplied);
        cut.fill(Qt::transparent);
        {
            QPainter painter(&cut);
            shadow.paint(painter, window, card, kRadius, layer);
        }
        QImage caster(window.size(), QImage::Format_ARGB32_Premultiplied);
        caster.fill(Qt::transparent);
        {
            QPainter painter(&caster);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(continuousRoundedRect(card, kRadius), Qt::black);
        }
        const ShadowedImage cast = shadowsOf(caster, {layer});
        QImage whole(window.size(), QImage::Format_ARGB32_Premultiplied);
        whole.fill(Qt::transparent);
        QPainter(&whole).drawImage(QPointF(-cast.margins.left(), -cast.margins.top()), cast.image);

        int worst = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) {
                const QRgb a = cut.pixel(x, y);
                const QRgb b = whole.pixel(x, y);
                worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                  std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
        EXPECT_LE(worst, 3) << "in " << qPrintable(colour.name(QColor::HexArgb));
        EXPECT_GT(qAlpha(cut.pixel(110, 40 + 90 + 3)), 40) << "the shadow shows below the card";
    }
    EXPECT_EQ(ShadowPatches::of(window).made(), 1) << "one blur for both colours";
}

// A window keeps the shapes its widgets rest in while a card's expansion
// passes through many others, each met once, and never more than it keeps.
TEST(ShadowPatches, KeepTheShapesWidgetsRestInThroughAnExpansion) {
    QObject owner;
    ShadowPatches patches(&owner);
    const auto picture = [] { return QImage(4, 4, QImage::Format_ARGB32_Premultiplied); };
    const QString resting = QStringLiteral("collapsed");
    (void)patches.patch(resting, picture); // the card opens
    (void)patches.patch(resting, picture); // and again
    for (int frame = 0; frame < 3 * static_cast<int>(ShadowPatches::kKept); ++frame)
        (void)patches.patch(QStringLiteral("expanding %1").arg(frame), picture);
    EXPECT_TRUE(patches.holds(resting));
    const int made = patches.made();
    (void)patches.patch(resting, [] {
        ADD_FAILURE() << "blurred again";
        return QImage();
    });
    EXPECT_EQ(patches.made(), made);

    int held = 0;
    for (int frame = 0; frame < 3 * static_cast<int>(ShadowPatches::kKept); ++frame)
        held += patches.holds(QStringLiteral("expanding %1").arg(frame)) ? 1 : 0;
    EXPECT_EQ(held + 1, static_cast<int>(ShadowPatches::kKept));
    EXPECT_TRUE(patches.holds(QStringLiteral("expanding %1").arg(3 * ShadowPatches::kKept - 1)))
        << "the latest shape met is kept";
}

TEST(LayerEffect, BoundsCoverShadowsOutlineScaleAndOffset) {
    QWidget widget;
    LayerEffect& layer = layerEffect(widget);
    EXPECT_EQ(&layerEffect(widget), &layer);
    const QRectF source(0, 0, 100, 40);
    EXPECT_TRUE(layer.boundingRectFor(source).contains(source));
    layer.setShadows({{Color::black(), 4, {0, 2}}});
    EXPECT_TRUE(layer.boundingRectFor(source).contains(source.adjusted(-12, -10, 12, 14)));
    layer.setShadows({});
    layer.setOutline(LayerOutline{Color::white(), 1.0, -0.5, 8, true, false});
    EXPECT_TRUE(layer.boundingRectFor(source).contains(source.adjusted(-1, -1, 1, 1)));
    layer.setOutline(std::nullopt);
    layer.setScale(1.1);
    EXPECT_TRUE(layer.boundingRectFor(source).contains(source.adjusted(-5, -2, 5, 2)));
    layer.setScale(1.0);
    layer.setOffset({0, -100});
    EXPECT_LT(layer.boundingRectFor(source).top(), -99);
}

TEST(Outline, ClipsToTheRoundedEdgeAndShowsTheHairlineWhereTheContentIsClear) {
    QWidget stage;
    stage.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::black);
    stage.setPalette(palette);
    stage.resize(240, 160);
    auto* opaque = new QWidget(&stage);
    opaque->setAutoFillBackground(true);
    QPalette red;
    red.setColor(QPalette::Window, Qt::red);
    opaque->setPalette(red);
    opaque->setGeometry(10, 10, 100, 100);
    applyOutline(*opaque);
    auto* clear = new QWidget(&stage);
    clear->setGeometry(120, 10, 100, 100);
    applyOutline(*clear);
    stage.show();
    const QImage image = stage.grab().toImage();
    EXPECT_EQ(QColor(image.pixel(60, 60)), QColor(Qt::red));
    EXPECT_EQ(QColor(image.pixel(11, 11)), QColor(Qt::black)); // cut by the rounded edge
    // Opaque content hides the hairline (the edge pixel is red but for antialiasing).
    EXPECT_GT(QColor(image.pixel(60, 10)).red(), 240);
    EXPECT_LT(QColor(image.pixel(60, 10)).green(), 20);
    // Over clear content the hairline shows along the edge, and nothing else.
    EXPECT_GT(QColor(image.pixel(170, 10)).lightness(), 200);
    EXPECT_EQ(QColor(image.pixel(170, 60)), QColor(Qt::black));
}

TEST(FrameWatcher, ReportsOnAppearingAndOnChangesOnly) {
    QWidget window;
    window.resize(300, 200);
    auto* parent = new QWidget(&window);
    parent->setGeometry(10, 10, 200, 150);
    auto* child = new QWidget(parent);
    child->setGeometry(5, 5, 50, 20);
    std::vector<QRectF> global;
    std::vector<QRectF> relative;
    std::vector<QRectF> local;
    readFrame(*child, FrameSpace::global(), [&](const QRectF& f) { global.push_back(f); });
    readFrame(*child, FrameSpace::relativeTo(window), [&](const QRectF& f) { relative.push_back(f); });
    readFrame(*child, FrameSpace::local(), [&](const QRectF& f) { local.push_back(f); });

    window.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(relative.size(), 1u);
    EXPECT_EQ(relative.back(), QRectF(15, 15, 50, 20));
    EXPECT_EQ(local.back(), QRectF(0, 0, 50, 20));
    EXPECT_EQ(global.back().size(), QSizeF(50, 20));

    // A pass that leaves the frame as it was reports nothing.
    child->setGeometry(5, 5, 50, 20);
    QCoreApplication::processEvents();
    EXPECT_EQ(relative.size(), 1u);

    // A move and a resize in one pass: one report, with the new frame.
    child->move(6, 7);
    child->resize(60, 20);
    QCoreApplication::processEvents();
    ASSERT_EQ(relative.size(), 2u);
    EXPECT_EQ(relative.back(), QRectF(16, 17, 60, 20));
    EXPECT_EQ(local.size(), 2u);

    // An ancestor's move moves the frame in the window's space, not in the local one.
    const std::size_t globalReports = global.size();
    parent->move(30, 10);
    QCoreApplication::processEvents();
    EXPECT_EQ(relative.back(), QRectF(36, 17, 60, 20));
    EXPECT_EQ(global.size(), globalReports + 1);
    EXPECT_EQ(global.back(), QRectF(child->mapToGlobal(QPointF(0, 0)), QSizeF(60, 20)));
    EXPECT_EQ(local.size(), 2u);

    // Shown again, it reports again, though nothing moved.
    child->hide();
    child->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(relative.size(), 4u);
}

TEST(ViewList, HandsEachChildInOrderToTheTransform) {
    ViewList list;
    for (const char* text : {"Day", "Week", "Month"}) {
        auto label = std::make_unique<QLabel>(QString::fromLatin1(text));
        setViewTrait(*label, "tag", QString::fromLatin1(text).toLower());
        list.append(std::move(label));
    }
    list.append(nullptr);
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(viewTrait(*list.at(1), "tag"), QVariant(QStringLiteral("week")));
    EXPECT_FALSE(viewTrait(*list.at(1), "other").isValid());

    std::vector<int> indices;
    auto wrapped = std::move(list).transformed([&](std::unique_ptr<QWidget> child, int index) {
        indices.push_back(index);
        if (index == 1)
            return std::unique_ptr<QWidget>(); // dropped
        auto frame = std::make_unique<QWidget>();
        child.release()->setParent(frame.get());
        return frame;
    });
    EXPECT_EQ(indices, (std::vector<int>{0, 1, 2}));
    ASSERT_EQ(wrapped.size(), 2u);
    const auto* month = wrapped.at(1)->findChild<QLabel*>();
    ASSERT_NE(month, nullptr);
    EXPECT_EQ(month->text(), QStringLiteral("Month"));
    EXPECT_EQ(viewTrait(*month, "tag"), QVariant(QStringLiteral("month")));

    EXPECT_TRUE(ViewList().isEmpty());
    EXPECT_TRUE(std::move(ViewList()).release().empty());
}

} // namespace
} // namespace kavro
