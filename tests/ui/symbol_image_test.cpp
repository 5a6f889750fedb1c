#include "ui/symbols/sf_symbol.h"
#include "ui/symbols/symbol_button.h"
#include "ui/symbols/symbol_glyphs.h"
#include "ui/symbols/symbol_painter.h"
#include "ui/symbols/symbol_view.h"

#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace kavro {
namespace {

// The symbols the windows show; each must draw its own image, not the placeholder.
const SFSymbolName kShownSymbols[] = {
    SFSymbol::square_and_arrow_up,
    SFSymbol::trash,
    SFSymbol::paperplane,
    SFSymbol::tray_and_arrow_up,
    SFSymbol::doc_text_fill,
    SFSymbol::link,
    SFSymbol::person_fill,
    SFSymbol::person_fill_xmark,
    SFSymbol::magnifyingglass,
    SFSymbol::circle,
    SFSymbol::arrow_up_forward_app,
    SFSymbol::text_bubble,
    SFSymbol::gearshape,
    SFSymbol::ant,
    SFSymbol::waveform,
    SFSymbol::line_3_horizontal,
    SFSymbol::textformat,
    SFSymbol::minus_square,
    SFSymbol::xmark,
    SFSymbol::xmark_circle,
    SFSymbol::checkmark,
    SFSymbol::checkmark_circle,
    SFSymbol::checkmark_circle_fill,
    SFSymbol::chevron_left,
    SFSymbol::chevron_left_2,
    SFSymbol::chevron_right_2,
    SFSymbol::chevron_up,
    SFSymbol::chevron_down,
    SFSymbol::arrow_right,
    SFSymbol::arrow_down_square,
    SFSymbol::arrow_up_right,
    SFSymbol::arrow_up_backward_and_arrow_down_forward,
    SFSymbol::arrow_down_forward_and_arrow_up_backward,
    SFSymbol::arrow_triangle_2_circlepath,
    SFSymbol::apple_logo,
    SFSymbol::square_stack_3d_up,
};

constexpr int kSide = 48;

QImage render(const SFSymbol& symbol, QColor color = Qt::red, SymbolWeight weight = SymbolWeight::regular,
              QSize size = QSize(kSide, kSide)) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintSymbol(painter, QRectF(QPointF(), size), symbol, color, weight);
    return image;
}

// How many pixels carry any paint, and how much alpha in all.
struct Ink {
    int pixels = 0;
    qint64 alpha = 0;
};

Ink inkOf(const QImage& image) {
    Ink ink;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(image.pixel(x, y));
            ink.pixels += a > 0 ? 1 : 0;
            ink.alpha += a;
        }
    }
    return ink;
}

TEST(SymbolGlyphs, EveryShownSymbolDrawsFromTheIconFont) {
    for (SFSymbolName name : kShownSymbols) {
        const SFSymbol symbol(name);
        EXPECT_TRUE(symbolGlyph(name).has_value()) << symbol.rawValue().toStdString();
        EXPECT_TRUE(hasSymbolImage(symbol)) << symbol.rawValue().toStdString();
        EXPECT_NE(render(symbol), render(SFSymbol::custom(QStringLiteral("no such image"))))
            << symbol.rawValue().toStdString();
    }
}

TEST(SymbolGlyphs, TableNamesEachSymbolOnceAndEachGlyphOnce) {
    QSet<int> symbols;
    QSet<char32_t> codepoints;
    for (const SymbolGlyph& glyph : mappedSymbolGlyphs()) {
        EXPECT_FALSE(symbols.contains(static_cast<int>(glyph.symbol))) << glyph.materialName;
        EXPECT_FALSE(codepoints.contains(glyph.codepoint)) << glyph.materialName;
        symbols.insert(static_cast<int>(glyph.symbol));
        codepoints.insert(glyph.codepoint);
    }
}

TEST(SymbolPainter, DrawsGlyphsInTheCallersColourWithinTheBox) {
    const QImage image = render(SFSymbol::xmark, QColor(255, 0, 0));
    const Ink ink = inkOf(image);
    EXPECT_GT(ink.pixels, kSide * kSide / 20);
    EXPECT_LT(ink.pixels, kSide * kSide / 2);
    // Centred: the middle of a cross is painted, the corners are not.
    EXPECT_EQ(QColor::fromRgba(image.pixel(kSide / 2, kSide / 2)), QColor(255, 0, 0));
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(kSide - 1, kSide - 1)), 0);

    // A wide box draws the same square in its middle.
    const QImage wide =
        render(SFSymbol::xmark, QColor(255, 0, 0), SymbolWeight::regular, QSize(kSide * 2, kSide));
    EXPECT_EQ(wide.copy(kSide / 2, 0, kSide, kSide), image);
}

// The pixels covered at least a quarter; empty when none is.
QRect inkBox(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) >= 64)
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

QImage renderStretched(SFSymbolName name, const QRectF& frame, SymbolWeight weight) {
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paintSymbol(painter, frame, SFSymbol(name), Qt::black, weight, SymbolSizing::stretch);
    return image;
}

TEST(SymbolPainter, StretchedSymbolsFillTheirFrameWithInk) {
    struct Case {
        const char* what;
        SFSymbolName name;
        QRectF frame;
        SymbolWeight weight;
    };
    const Case cases[] = {
        {"the advanced checkbox's tick", SFSymbol::checkmark, {10, 12, 8, 7}, SymbolWeight::black},
        {"the simple checkbox's tick", SFSymbol::checkmark, {10, 12, 9, 9}, SymbolWeight::bold},
        {"the pill's close mark", SFSymbol::xmark, {10, 12, 10, 10}, SymbolWeight::regular},
        {"the circular checkbox", SFSymbol::circle, {10, 12, 20, 20}, SymbolWeight::bold},
    };
    for (const Case& c : cases) {
        const QRect ink = inkBox(renderStretched(c.name, c.frame, c.weight));
        EXPECT_NEAR(ink.left(), c.frame.left(), 1) << c.what;
        EXPECT_NEAR(ink.top(), c.frame.top(), 1) << c.what;
        EXPECT_NEAR(ink.right() + 1, c.frame.right(), 1) << c.what;
        EXPECT_NEAR(ink.bottom() + 1, c.frame.bottom(), 1) << c.what;
    }
}

// A symbol set as text takes its size from its ink, not from the icon
// font's em box, whose padding differs from glyph to glyph: every symbol's
// ink is as large as the size asked for, so a bug beside a gear, or a glyph
// in a button's room, is not drawn at half its size.
TEST(SymbolPainter, SymbolsSetAsTextFillTheirSizeWithInk) {
    for (const SFSymbolName name : kShownSymbols) {
        for (const int side : {13, 20}) {
            QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            {
                QPainter painter(&image);
                paintSymbol(painter, QRectF(4, 6, side, side), SFSymbol(name), Qt::black);
            }
            const QRect ink = inkBox(image);
            const std::string what = SFSymbol(name).rawValue().toStdString() + " at " + std::to_string(side);
            EXPECT_GE(std::max(ink.width(), ink.height()), side - 1) << what;
            EXPECT_TRUE(QRect(4, 6, side, side).adjusted(-1, -1, 1, 1).contains(ink)) << what;
        }
    }
}

TEST(SymbolPainter, HeavierWeightsLayDownMoreInkInTheSameFrame) {
    const QRectF frame(4, 4, 32, 28);
    const qint64 regular = inkOf(renderStretched(SFSymbol::checkmark, frame, SymbolWeight::regular)).alpha;
    const qint64 bold = inkOf(renderStretched(SFSymbol::checkmark, frame, SymbolWeight::bold)).alpha;
    const qint64 black = inkOf(renderStretched(SFSymbol::checkmark, frame, SymbolWeight::black)).alpha;
    EXPECT_GT(bold, regular * 11 / 10);
    EXPECT_GT(black, bold * 12 / 10);
}

TEST(SymbolPainter, BoldLaysDownMoreInk) {
    EXPECT_GT(inkOf(render(SFSymbol::checkmark, Qt::black, SymbolWeight::bold)).alpha,
              inkOf(render(SFSymbol::checkmark, Qt::black)).alpha * 11 / 10);
}

TEST(SymbolPainter, UnmappedAndMissingImagesDrawThePlaceholder) {
    QImage placeholder(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    placeholder.fill(Qt::transparent);
    {
        QPainter painter(&placeholder);
        paintMissingSymbol(painter, QRectF(0, 0, kSide, kSide), Qt::red);
    }
    EXPECT_GT(inkOf(placeholder).pixels, 0);

    const SFSymbol cases[] = {
        SFSymbol::tortoise,                        // a catalogue symbol without a drawing
        SFSymbol::custom(QStringLiteral("xmark")), // an image of ours, not the system symbol
        SFSymbol::custom(QStringLiteral("no such image")),
        SFSymbol::custom(QString()),
    };
    for (const SFSymbol& symbol : cases) {
        EXPECT_FALSE(hasSymbolImage(symbol)) << symbol.rawValue().toStdString();
        EXPECT_EQ(render(symbol), placeholder) << symbol.rawValue().toStdString();
    }
}

TEST(SymbolPainter, CustomSymbolsDrawTheirImageResourceInItsOwnColours) {
    const SFSymbol badge = SFSymbol::custom(QStringLiteral("test_badge")); // an SVG: green square, white tick
    ASSERT_TRUE(hasSymbolImage(badge));
    const QImage image = render(badge, Qt::red);
    EXPECT_EQ(QColor::fromRgba(image.pixel(4, kSide / 2)), QColor(0x00, 0x96, 0x3e));

    const SFSymbol banner = SFSymbol::custom(QStringLiteral("test_banner")); // a 16x8 PNG, blue
    ASSERT_TRUE(hasSymbolImage(banner));
    const QImage wide = render(banner, Qt::red);
    // Scaled to fit with its aspect ratio: full width, half the height, centred.
    EXPECT_EQ(QColor::fromRgba(wide.pixel(kSide / 2, kSide / 2)), QColor(50, 110, 230));
    EXPECT_EQ(qAlpha(wide.pixel(kSide / 2, 2)), 0);
    EXPECT_EQ(qAlpha(wide.pixel(kSide / 2, kSide - 3)), 0);
}

TEST(SymbolIcon, PaintsTheSymbolAndDimsWhenDisabled) {
    const QIcon icon = symbolIcon(SFSymbol::gearshape, Qt::black);
    const QImage normal = icon.pixmap(QSize(32, 32), 1.0, QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(QSize(32, 32), 1.0, QIcon::Disabled).toImage();
    EXPECT_GT(inkOf(normal).pixels, 0);
    EXPECT_LT(inkOf(disabled).alpha, inkOf(normal).alpha / 2);
}

TEST(SymbolView, TakesItsSizeFromTheFontUnlessResizable) {
    SymbolView view(SFSymbol::link);
    QFont font = view.font();
    font.setPixelSize(20);
    view.setFont(font);
    EXPECT_EQ(view.sizeHint(), QSize(20, 20));
    EXPECT_EQ(view.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    view.setResizable(true);
    EXPECT_NE(view.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);

    QPalette palette = view.palette();
    palette.setColor(QPalette::WindowText, Qt::darkGreen);
    view.setPalette(palette);
    EXPECT_EQ(view.effectiveColor(), QColor(Qt::darkGreen));
    view.setColor(QColor(Qt::magenta));
    EXPECT_EQ(view.effectiveColor(), QColor(Qt::magenta));
}

TEST(SymbolButton, RunsItsActionOncePerClickAndKeepsItsRole) {
    int runs = 0;
    SymbolButton button(SFSymbol::link, [&runs] { ++runs; });
    button.resize(button.sizeHint());
    EXPECT_TRUE(button.text().isEmpty()); // the image alone is the label
    EXPECT_FALSE(button.role().has_value());
    EXPECT_EQ(button.accessibleName(), QStringLiteral("link"));

    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(runs, 2);

    button.setEnabled(false);
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(runs, 2);

    const ButtonRole roles[] = {ButtonRole::destructive, ButtonRole::cancel};
    for (ButtonRole role : roles) {
        SymbolButton withRole(SFSymbol::trash, role, [] {});
        EXPECT_EQ(withRole.role(), role);
    }
    SymbolButton noRole(SFSymbol::xmark_circle, std::nullopt, [] {});
    EXPECT_FALSE(noRole.role().has_value());
    EXPECT_EQ(noRole.accessibleName(), QStringLiteral("xmark circle"));
}

} // namespace
} // namespace kavro
