#include "ui/iris/partial_summary_column.h"

#include "ui/design/theme_scope.h"
#include "ui/iris/partial_summary_model.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace kavro {

struct PartialSummaryColumn::Line {
    QString text;
    std::unique_ptr<QTextLayout> layout; // null for an empty line
    qreal top = 0.0;                     // within the section's text
    qreal height = 0.0;
};

struct PartialSummaryColumn::Section {
    QString header;
    std::unique_ptr<QTextLayout> headerLayout;
    qreal headerHeight = 0.0;
    std::vector<Line> lines;
    qreal top = 0.0; // of the divider, in the column
    qreal textTop = 0.0;
    qreal height = 0.0;
};

namespace {

qreal layoutHeight(const QTextLayout& layout) {
    return layout.lineCount() == 0 ? 0.0 : layout.boundingRect().height();
}

// The lines of a text: split at every newline character, empty lines kept.
QStringList splitLines(const QString& text) {
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QChar separator :
         {QChar(u'\r'), QChar(0x0B), QChar(0x0C), QChar(0x85), QChar(0x2028), QChar(0x2029)})
        normalized.replace(separator, u'\n');
    return normalized.split(u'\n');
}

} // namespace

PartialSummaryColumn::PartialSummaryColumn(const PartialSummaryModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    connect(&m_model, &PartialSummaryModel::changed, this, &PartialSummaryColumn::onChanged);
    rebuildAll();
}

PartialSummaryColumn::~PartialSummaryColumn() = default;

qreal PartialSummaryColumn::layoutWidth() const {
    return std::max(1, width());
}

void PartialSummaryColumn::setTitleEndInset(qreal inset) {
    if (qFuzzyCompare(inset + 1.0, m_titleEndInset + 1.0))
        return;
    m_titleEndInset = inset;
    rebuildAll();
}

std::unique_ptr<QTextLayout> PartialSummaryColumn::layOut(const QString& text, const QFont& font,
                                                          qreal endInset) {
    if (text.isEmpty())
        return nullptr;
    auto layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    const qreal lineWidth = std::max(1.0, layoutWidth() - endInset);
    qreal y = 0.0;
    layout->beginLayout();
    for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0.0, y));
        y += line.height();
    }
    layout->endLayout();
    ++m_layoutsMade;
    return layout;
}

void PartialSummaryColumn::rebuildAll() {
    m_textSize = kavro::textSize(*this);
    m_titleFont = titleFont(TextStyle::header2, m_textSize);
    m_headerFont = textFont(TextStyle::body, m_textSize);
    m_headerFont.setWeight(QFont::Medium);
    m_bodyFont = textFont(TextStyle::body2, m_textSize);
    QFont separator = textFont(TextStyle::body2, m_textSize);
    separator.setPixelSize(kParagraphSeparatorPixelSize);
    separator.setWeight(QFont::Normal);
    m_separatorLineHeight = QFontMetricsF(separator).height();
    m_sections.clear();
    m_title.reset();
    m_laidOutWidth = width();
    sync(0, true, true);
    updateAccessibleText();
    update();
}

qreal PartialSummaryColumn::sync(int firstChangedPiece, bool titleChanged, bool force) {
    qreal dirtyTop = m_height;
    if (titleChanged || force) {
        m_title = layOut(m_model.title(), m_titleFont, m_titleEndInset);
        m_titleHeight = m_title ? layoutHeight(*m_title) : 0.0;
        dirtyTop = 0.0;
    }
    const QList<SummaryContentPiece>& pieces = m_model.pieces();
    m_sections.resize(static_cast<std::size_t>(pieces.size()));
    const qreal separator = m_separatorLineHeight;
    for (qsizetype i = std::max(0, firstChangedPiece); i < pieces.size(); ++i) {
        Section& section = m_sections[static_cast<std::size_t>(i)];
        const SummaryContentPiece& piece = pieces[i];
        bool sectionChanged = force;
        if (force || !section.headerLayout || section.header != piece.header) {
            section.header = piece.header;
            section.headerLayout = layOut(piece.header, m_headerFont);
            section.headerHeight = section.headerLayout ? layoutHeight(*section.headerLayout)
                                                        : QFontMetricsF(m_headerFont).height();
            sectionChanged = true;
        }
        const QStringList texts = splitLines(piece.content);
        section.lines.resize(static_cast<std::size_t>(texts.size()));
        qreal y = 0.0;
        qreal firstChangedY = -1.0;
        for (qsizetype j = 0; j < texts.size(); ++j) {
            Line& line = section.lines[static_cast<std::size_t>(j)];
            if (force || line.text != texts[j] || (line.height == 0.0)) {
                line.text = texts[j];
                line.layout = layOut(line.text, m_bodyFont);
                line.height = line.layout ? layoutHeight(*line.layout) : separator;
                if (firstChangedY < 0.0)
                    firstChangedY = y;
            }
            line.top = y;
            y += line.height;
            if (j + 1 < texts.size())
                y += separator; // the empty line between two lines
        }
        const qreal textHeight = y;
        const qreal oldHeight = section.height;
        section.height =
            1.0 + kSeparatorPadding + section.headerHeight + kHeaderSpacing + textHeight + kSeparatorPadding;
        if (sectionChanged || firstChangedY >= 0.0 || section.height != oldHeight) {
            const qreal textTop = 1.0 + kSeparatorPadding + section.headerHeight + kHeaderSpacing;
            const qreal local = sectionChanged ? 0.0 : textTop + std::max(0.0, firstChangedY);
            dirtyTop = std::min(dirtyTop, section.top + local);
        }
    }
    place();
    return dirtyTop;
}

void PartialSummaryColumn::place() {
    qreal y = m_titleHeight + kTitleSpacing;
    for (Section& section : m_sections) {
        section.top = y;
        section.textTop = y + 1.0 + kSeparatorPadding + section.headerHeight + kHeaderSpacing;
        y += section.height;
    }
    if (y != m_height) {
        m_height = y;
        updateGeometry();
        emit contentHeightChanged(y);
    }
}

void PartialSummaryColumn::onChanged(int firstChangedPiece, bool titleChanged) {
    if (m_laidOutWidth != width()) {
        rebuildAll();
        return;
    }
    const qreal oldHeight = m_height;
    const qreal dirtyTop = sync(firstChangedPiece, titleChanged, false);
    updateAccessibleText();
    const qreal bottom = std::max(oldHeight, m_height);
    const int top = static_cast<int>(std::floor(titleChanged ? 0.0 : dirtyTop));
    update(QRect(0, top, width(), static_cast<int>(std::ceil(bottom)) - top + 1));
}

void PartialSummaryColumn::updateAccessibleText() {
    QStringList pieces;
    for (const SummaryContentPiece& piece : m_model.pieces())
        pieces.append(piece.header + u'\n' + piece.content);
    const QString description = pieces.join(u'\n');
    if (accessibleName() != m_model.title())
        setAccessibleName(m_model.title());
    if (accessibleDescription() != description)
        setAccessibleDescription(description);
}

int PartialSummaryColumn::heightForWidth(int width) const {
    Q_UNUSED(width)
    return static_cast<int>(std::ceil(m_height));
}

QSize PartialSummaryColumn::sizeHint() const {
    return {static_cast<int>(PartialSummaryModel::kWidth - 2 * PartialSummaryModel::kPadding),
            static_cast<int>(std::ceil(m_height))};
}

bool PartialSummaryColumn::event(QEvent* event) {
    if (event->type() == textSizeChangeEventType() || event->type() == QEvent::ParentChange ||
        event->type() == QEvent::FontChange)
        rebuildAll();
    return QWidget::event(event);
}

void PartialSummaryColumn::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (width() != m_laidOutWidth)
        rebuildAll();
}

void PartialSummaryColumn::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRectF area = event->rect();
    const QColor ink = ThemeFactory::hud().dried().resolve(palette());
    QColor divider = ink;
    divider.setAlphaF(divider.alphaF() * 0.2);
    painter.setPen(ink);
    if (m_title && area.top() < m_titleHeight)
        m_title->draw(&painter, QPointF(0, 0));
    // Sections are in order: skip to the first that reaches the area.
    auto it =
        std::lower_bound(m_sections.begin(), m_sections.end(), area.top(),
                         [](const Section& section, qreal y) { return section.top + section.height < y; });
    for (; it != m_sections.end() && it->top <= area.bottom(); ++it) {
        const Section& section = *it;
        painter.fillRect(QRectF(0, section.top, width(), 1.0), divider);
        const qreal headerTop = section.top + 1.0 + kSeparatorPadding;
        if (section.headerLayout)
            section.headerLayout->draw(&painter, QPointF(0, headerTop));
        for (const Line& line : section.lines) {
            const qreal top = section.textTop + line.top;
            if (top > area.bottom())
                break;
            if (line.layout && top + line.height >= area.top())
                line.layout->draw(&painter, QPointF(0, top));
        }
    }
}

} // namespace kavro
