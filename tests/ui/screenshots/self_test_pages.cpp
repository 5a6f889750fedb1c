// Known-bad samples, one for each way a check was once fooled: the program
// fails unless its check flags each of them. They are the checks' own tests.

#include "screenshot_pages.h"

#include "ui/symbols/sf_symbol.h"
#include "ui/symbols/symbol_painter.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPropertyAnimation>

namespace kavro::screenshots {
namespace {

// Pale words on white inside a thick dark frame: the frame's pixels contrast
// strongly with the white, the words hardly at all.
class FramedPaleLabel final : public QLabel {
public:
    explicit FramedPaleLabel(QWidget* parent)
        : QLabel(QStringLiteral("Pale words in a dark frame"), parent) {
        setTextFormat(Qt::PlainText);
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, Qt::white);
        colours.setColor(QPalette::WindowText, QColor(200, 200, 200));
        setPalette(colours);
        setContentsMargins(10, 8, 10, 8);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QLabel::paintEvent(event);
        QPainter painter(this);
        painter.setPen(QPen(QColor(20, 20, 20), 3));
        painter.drawRect(QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    }
};

// A glyph the widget paints itself, marked nowhere: white on a light tile
// whose rounded corners show a dark card.
class GlyphOnTile final : public QWidget {
public:
    explicit GlyphOnTile(QWidget* parent)
        : QWidget(parent) {
        setObjectName(QStringLiteral("glyphOnTile"));
        setFixedSize(36, 36);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), QColor(32, 32, 32));
        QPainterPath tile;
        tile.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(tile, QColor(216, 216, 216));
        paintSymbol(painter, QRectF(8, 8, 20, 20), SFSymbol::trash, Qt::white);
    }
};

std::unique_ptr<QWidget> paleTextPage() {
    auto page = makePage(QStringLiteral("Known bad: pale text inside a dark frame"));
    auto* label = new FramedPaleLabel(page.get());
    pageLayout(*page)->addWidget(label);
    return page;
}

std::unique_ptr<QWidget> unmarkedGlyphPage() {
    auto page = makePage(QStringLiteral("Known bad: an unmarked painted glyph on a tile"));
    pageLayout(*page)->addWidget(new GlyphOnTile(page.get()));
    return page;
}

// Everything on it at fixed pixel sizes: the page cannot follow the text size.
std::unique_ptr<QWidget> fixedSizePage() {
    auto page = std::make_unique<QWidget>();
    page->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(page.get());
    auto* label =
        new QLabel(QStringLiteral("Known bad: set at 13 pixels whatever the text size"), page.get());
    QFont font = label->font();
    font.setPixelSize(13);
    label->setFont(font);
    layout->addWidget(label);
    return page;
}

// A field that sets its own ground and leaves the text to the desktop: white
// text on white under a dark desktop.
std::unique_ptr<QWidget> forcedGroundPage() {
    auto page = makePage(QStringLiteral("Known bad: a field with a forced white ground"));
    auto* field = new QPlainTextEdit(page.get());
    field->setObjectName(QStringLiteral("forcedGround"));
    field->setStyleSheet(QStringLiteral("QPlainTextEdit#forcedGround { background: white; }"));
    field->setPlainText(QStringLiteral("Typed on a forced white ground"));
    field->setFixedSize(360, 80);
    pageLayout(*page)->addWidget(field);
    return page;
}

// A transition that ends faint: caught half way it is excused, at its end not.
std::unique_ptr<QWidget> fadesToFaintPage() {
    auto page = makePage(QStringLiteral("Known bad: a label that fades to nearly nothing"));
    auto* label = caption(QStringLiteral("Fades to a shadow of itself"), page.get());
    pageLayout(*page)->addWidget(label);
    auto* fade = new QGraphicsOpacityEffect(label);
    label->setGraphicsEffect(fade);
    run(*page, 10);
    const auto clock = holdAnimationClock(*page);
    auto* animation = new QPropertyAnimation(fade, "opacity", page.get());
    animation->setStartValue(1.0);
    animation->setEndValue(0.15);
    animation->setDuration(300);
    animation->start();
    clock(150);
    return page;
}

bool dark(const Look& look) {
    return look.dark;
}

bool medium(const Look& look) {
    return look.textSize == TextSize::medium;
}

} // namespace

std::vector<Page> selfTestPages() {
    std::vector<Page> pages;
    Page pale{QStringLiteral("selftest_pale_text_in_dark_frame"), paleTextPage};
    pale.mustFlag = QStringLiteral("contrast");
    pages.push_back(pale);
    Page glyph{QStringLiteral("selftest_unmarked_glyph_on_tile"), unmarkedGlyphPage};
    glyph.mustFlag = QStringLiteral("of QWidget#glyphOnTile symbol");
    pages.push_back(glyph);
    Page fixed{QStringLiteral("selftest_ignores_text_size"), fixedSizePage};
    fixed.mustFlag = QStringLiteral("does not follow the text size");
    fixed.flaggedIn = medium;
    pages.push_back(fixed);
    Page field{QStringLiteral("selftest_forced_field_ground"), forcedGroundPage};
    field.mustFlag = QStringLiteral("\"Typed on a forced white ground\"");
    field.flaggedIn = dark;
    pages.push_back(field);
    Page faint{QStringLiteral("selftest_transition_ends_faint"), fadesToFaintPage};
    faint.midTransition = true;
    faint.mustFlag = QStringLiteral("at the transition's end");
    pages.push_back(faint);
    return pages;
}

} // namespace kavro::screenshots
