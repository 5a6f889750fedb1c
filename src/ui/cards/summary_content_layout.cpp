#include "ui/cards/summary_content_layout.h"

#include "ui/cards/cards_texts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace kavro {

namespace {

// Between a section's heading block and its text.
constexpr qreal kHeadingSpacing = 12;
// The blank line between two lines of a paragraph is set in this size.
constexpr int kSeparatorPixelSize = 12;
constexpr qreal kDividerThickness = 1;
constexpr qreal kDividerOpacity = 0.2;

bool isNewline(QChar c) {
    switch (c.unicode()) {
    case 0x000A: // line feed
    case 0x000B: // line tabulation
    case 0x000C: // form feed
    case 0x000D: // carriage return
    case 0x0085: // next line
    case 0x2028: // line separator
    case 0x2029: // paragraph separator
        return true;
    default:
        return false;
    }
}

QFont withWeight(QFont font, QFont::Weight weight) {
    font.setWeight(weight);
    return font;
}

} // namespace

std::optional<ContentPage> contentPageFromRawValue(int rawValue) {
    switch (rawValue) {
    case 0:
        return ContentPage::summary;
    case 1:
        return ContentPage::transcript;
    default:
        return std::nullopt;
    }
}

QString contentPageLabel(ContentPage page) {
    return page == ContentPage::transcript ? QString(CardsTexts::transcriptPage)
                                           : QString(CardsTexts::summaryPage);
}

QStringList paragraphLines(const QString& text) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isNewline(text[i])) {
            lines.append(text.mid(start, i - start));
            start = i + 1;
        }
    }
    lines.append(text.mid(start));
    return lines;
}

QString transcriptTimeStamp(qint64 location) {
    const qint64 totalSeconds = location / 100;
    const qint64 hours = location / 360000;
    const qint64 minutes = (totalSeconds % 3600) / 60;
    const qint64 seconds = totalSeconds % 60;
    if (hours != 0)
        return QStringLiteral("(%1:%2.%3)").arg(hours).arg(minutes).arg(seconds);
    return QStringLiteral("(%1.%2)").arg(minutes).arg(seconds);
}

QFont paragraphSeparatorFont() {
    QFont font = textFont(TextStyle::body, TextSize::small);
    font.setPixelSize(kSeparatorPixelSize);
    font.setWeight(QFont::Normal);
    return font;
}

SummaryContentLayout::SummaryContentLayout() = default;

SummaryContentLayout::SummaryContentLayout(Input input)
    : m_input(std::move(input)) {}

SummaryContentLayout::~SummaryContentLayout() = default;
SummaryContentLayout::SummaryContentLayout(SummaryContentLayout&&) noexcept = default;
SummaryContentLayout& SummaryContentLayout::operator=(SummaryContentLayout&&) noexcept = default;

void SummaryContentLayout::setInput(Input input) {
    m_input = std::move(input);
    m_width = -1;
    m_passes = 0;
}

qreal SummaryContentLayout::layout(qreal width) {
    width = std::max<qreal>(width, 1);
    if (width == m_width)
        return m_height;
    m_width = width;
    ++m_passes;
    build();
    return m_height;
}

void SummaryContentLayout::build() {
    m_sections.clear();
    m_lines.clear();
    m_layouts.clear();
    const TextSize size = m_input.textSize;
    const qreal padding = m_input.separatorPadding;
    qreal y = 0;
    const QFont stampFont = withWeight(textFont(TextStyle::body3, size), QFont::Medium);
    const QFont headerFont = withWeight(textFont(TextStyle::body, size), QFont::Medium);
    const QFont bodyFont = withWeight(textFont(TextStyle::body2, size), QFont::Normal);
    // One section: the divider, a transcript piece's time stamp, the header and the paragraphs.
    const auto addSection = [&](const std::optional<QString>& stamp, const QString& header,
                                const QString& content) {
        const int section = static_cast<int>(m_sections.size());
        Section band{y, y, 0};
        if (stamp) {
            y += kDividerThickness + padding / 2;
            y = addLine(section, *stamp, stampFont, LineRole::timeStamp, y, false);
        } else {
            y += kDividerThickness + padding;
        }
        y = addLine(section, header, headerFont, LineRole::header, y, false);
        y += kHeadingSpacing;
        addParagraphs(section, content, bodyFont, LineRole::body, y);
        y += padding;
        band.bottom = y;
        m_sections.push_back(band);
    };
    if (m_input.page == ContentPage::transcript) {
        for (const SummarySourcePiece& piece : m_input.sources)
            addSection(transcriptTimeStamp(piece.location), piece.header, piece.content);
    } else {
        for (const SummaryContentPiece& piece : m_input.pieces)
            addSection(std::nullopt, piece.header, piece.content);
    }
    m_height = y;
}

void SummaryContentLayout::addParagraphs(int section, const QString& text, const QFont& font, LineRole role,
                                         qreal& y) {
    const QStringList lines = paragraphLines(text);
    const qreal gap = QFontMetricsF(paragraphSeparatorFont()).lineSpacing();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const bool last = i + 1 == lines.size();
        if (lines[i].isEmpty() && !last) {
            // An empty line between others is a blank line of the separator face.
            y = addLine(section, QString(), font, role, y, true);
            m_lines.back().rect.setHeight(gap);
            y += gap;
        } else {
            y = addLine(section, lines[i], font, role, y, !last);
        }
        if (!last)
            y += gap;
    }
}

qreal SummaryContentLayout::addLine(int section, const QString& text, const QFont& font, LineRole role,
                                    qreal y, bool separatorAfter) {
    auto layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    qreal height = 0;
    if (!text.isEmpty()) {
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(m_width);
            line.setPosition(QPointF(0, height));
            height += line.height();
        }
        layout->endLayout();
    }
    layout->setPosition(QPointF(0, y));
    m_lines.push_back(Line{role, section, text, QRectF(0, y, m_width, height), separatorAfter});
    m_layouts.push_back(std::move(layout));
    return y + height;
}

QRectF SummaryContentLayout::sectionRect(int section) const {
    const Section& band = m_sections.at(static_cast<std::size_t>(section));
    return {0, band.top, m_width, band.bottom - band.top};
}

qreal SummaryContentLayout::dividerY(int section) const {
    return m_sections.at(static_cast<std::size_t>(section)).divider;
}

const SummaryContentLayout::Line& SummaryContentLayout::line(int index) const {
    return m_lines.at(static_cast<std::size_t>(index));
}

void SummaryContentLayout::paint(QPainter& painter, const QRectF& exposed, const Colors& colors,
                                 std::optional<std::pair<TextPosition, TextPosition>> selection) const {
    painter.save();
    QColor divider = colors.dried;
    divider.setAlphaF(divider.alphaF() * kDividerOpacity);
    for (const Section& band : m_sections) {
        if (band.bottom < exposed.top() || band.top > exposed.bottom())
            continue;
        painter.fillRect(QRectF(0, band.divider, m_width, kDividerThickness), divider);
    }
    if (selection && selection->second < selection->first)
        std::swap(selection->first, selection->second);
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        const Line& line = m_lines[i];
        if (line.text.isEmpty() || line.rect.bottom() < exposed.top() || line.rect.top() > exposed.bottom())
            continue;
        const bool transcriptBody = m_input.page == ContentPage::transcript && line.role == LineRole::body;
        painter.setPen(transcriptBody ? colors.foreground : colors.dried);
        QList<QTextLayout::FormatRange> ranges;
        if (selection) {
            const int index = static_cast<int>(i);
            const TextPosition& from = selection->first;
            const TextPosition& to = selection->second;
            if (index >= from.line && index <= to.line) {
                const int start = index == from.line ? from.offset : 0;
                const int end = index == to.line ? to.offset : static_cast<int>(line.text.size());
                if (end > start) {
                    QTextLayout::FormatRange range;
                    range.start = start;
                    range.length = end - start;
                    range.format.setBackground(colors.selection);
                    ranges.append(range);
                }
            }
        }
        m_layouts[i]->draw(&painter, QPointF(0, 0), ranges);
    }
    painter.restore();
}

std::optional<TextPosition> SummaryContentLayout::positionAt(const QPointF& point) const {
    if (m_lines.empty())
        return std::nullopt;
    if (point.y() < m_lines.front().rect.top())
        return TextPosition{0, 0};
    std::size_t index = m_lines.size() - 1;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (point.y() < m_lines[i].rect.bottom()) {
            index = i;
            break;
        }
    }
    const Line& line = m_lines[index];
    const int lineIndex = static_cast<int>(index);
    if (point.y() >= line.rect.bottom())
        return TextPosition{lineIndex, static_cast<int>(line.text.size())};
    const QTextLayout& layout = *m_layouts[index];
    const qreal localY = point.y() - line.rect.top();
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine textLine = layout.lineAt(i);
        if (localY < textLine.y() + textLine.height() || i + 1 == layout.lineCount())
            return TextPosition{lineIndex, textLine.xToCursor(point.x())};
    }
    return TextPosition{lineIndex, 0};
}

QString SummaryContentLayout::text(TextPosition from, TextPosition to) const {
    if (to < from)
        std::swap(from, to);
    QString result;
    for (int i = std::max(0, from.line); i <= to.line && i < lineCount(); ++i) {
        const Line& current = m_lines[static_cast<std::size_t>(i)];
        const int start = i == from.line ? from.offset : 0;
        const int end = i == to.line ? to.offset : static_cast<int>(current.text.size());
        result += current.text.mid(start, std::max(0, end - start));
        if (i == to.line)
            break;
        const Line& next = m_lines[static_cast<std::size_t>(i) + 1];
        result += next.section != current.section ? QStringLiteral("\n\n") : QStringLiteral("\n");
    }
    return result;
}

TextPosition SummaryContentLayout::endPosition() const {
    if (m_lines.empty())
        return {};
    return {lineCount() - 1, static_cast<int>(m_lines.back().text.size())};
}

} // namespace kavro
