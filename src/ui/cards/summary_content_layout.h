#pragma once

// The laid-out body of one summary: the sections of its summary page (a
// header and paragraphs per content piece) or of its transcript page (a time
// stamp, a speaker header and paragraphs per source piece), each under a thin
// divider, as positioned text lines that any widget can paint. It is the
// engine behind SummaryContentView and the summary card's fading preview, so
// both draw a summary the same way, and it holds no widget: layout tests run
// on it directly.
//
//   SummaryContentLayout layout({summary.content(), summary.source(), ContentPage::summary,
//                                TextSize::medium, 32});
//   const qreal height = layout.layout(width);
//   layout.paint(painter, exposedRect, {dried, primary});
//
// Paragraphs: a text is split at every newline character, empty lines kept,
// and each line after the first is set below a blank line of the 12-point
// separator face, whatever size the text itself takes, so the gap between
// lines does not grow with the text size.
//
// Text is plain: nothing in a summary is taken for markup. Text positions
// (for selection) name a line of the layout and a character in it.
//
// Threads: any one thread at a time (fonts and text layout work off the GUI
// thread too, painting into an image).

#include "storage/summary.h"
#include "ui/design/text_style.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QTextLayout;

namespace kavro {

enum class ContentPage : int { summary = 0, transcript = 1 };
inline constexpr std::array kAllContentPages{ContentPage::summary, ContentPage::transcript};

// None for a raw value other than 0 or 1.
[[nodiscard]] std::optional<ContentPage> contentPageFromRawValue(int rawValue);
// "Summary", "Transcript".
[[nodiscard]] QString contentPageLabel(ContentPage page);

// The lines of `text`, split at every newline character (line feed, carriage
// return, and the other Unicode line and paragraph separators), empty ones kept.
[[nodiscard]] QStringList paragraphLines(const QString& text);
// "(m.s)", or "(h:m.s)" from one hour on, for a location in hundredths of a second.
[[nodiscard]] QString transcriptTimeStamp(qint64 location);
// The face and size of the blank line between two lines of a paragraph.
[[nodiscard]] QFont paragraphSeparatorFont();

// A point in the laid-out text: line `line` (in layout order), before character `offset`.
struct TextPosition {
    int line = 0;
    int offset = 0;
    friend auto operator<=>(const TextPosition&, const TextPosition&) = default;
};

class SummaryContentLayout final {
public:
    struct Input {
        QList<SummaryContentPiece> pieces;
        QList<SummarySourcePiece> sources;
        ContentPage page = ContentPage::summary;
        TextSize textSize = TextSize::small;
        // Left below each divider and below each section, points.
        qreal separatorPadding = 16;
    };

    struct Colors {
        QColor dried;      // headers, summary text, dividers (at 0.2)
        QColor foreground; // transcript text, which takes the colour around it
        QColor selection;  // behind selected text
    };

    // What a laid-out line is, for tests and for painting.
    enum class LineRole { header, timeStamp, body };
    struct Line {
        LineRole role;
        int section;
        QString text;
        QRectF rect; // in the layout's coordinates
        // Whether a paragraph separator follows this line (so copied text keeps the break).
        bool separatorAfter = false;
    };

    SummaryContentLayout();
    explicit SummaryContentLayout(Input input);
    ~SummaryContentLayout();
    SummaryContentLayout(SummaryContentLayout&&) noexcept;
    SummaryContentLayout& operator=(SummaryContentLayout&&) noexcept;

    [[nodiscard]] const Input& input() const { return m_input; }
    void setInput(Input input);

    // Lays everything out for `width` (a no-op when nothing changed); returns the height.
    qreal layout(qreal width);
    // How many times the text was laid out since the input was set: each
    // pass shapes all of it again, whatever width it had before.
    [[nodiscard]] int passes() const { return m_passes; }
    [[nodiscard]] qreal height() const { return m_height; }
    [[nodiscard]] qreal width() const { return m_width; }

    [[nodiscard]] int sectionCount() const { return static_cast<int>(m_sections.size()); }
    // The section's whole band: its divider, its text and the space below it.
    [[nodiscard]] QRectF sectionRect(int section) const;
    // Where each section's divider is drawn (a line across the width at this y).
    [[nodiscard]] qreal dividerY(int section) const;
    [[nodiscard]] int lineCount() const { return static_cast<int>(m_lines.size()); }
    [[nodiscard]] const Line& line(int index) const;

    // Draws the sections that meet `exposed`, and `selection` (from, to) highlighted.
    void paint(QPainter& painter, const QRectF& exposed, const Colors& colors,
               std::optional<std::pair<TextPosition, TextPosition>> selection = std::nullopt) const;

    // The nearest text position to `point` (layout coordinates); none without lines.
    [[nodiscard]] std::optional<TextPosition> positionAt(const QPointF& point) const;
    // The text between two positions, lines joined as they read: a line break
    // between a header and its text, the paragraph's blank line between lines.
    [[nodiscard]] QString text(TextPosition from, TextPosition to) const;
    [[nodiscard]] TextPosition endPosition() const;

private:
    struct Section {
        qreal top = 0;
        qreal divider = 0;
        qreal bottom = 0;
    };
    struct LaidOutLine;

    void build();
    void addParagraphs(int section, const QString& text, const QFont& font, LineRole role, qreal& y);
    qreal addLine(int section, const QString& text, const QFont& font, LineRole role, qreal y,
                  bool separatorAfter);

    Input m_input;
    qreal m_width = -1;
    qreal m_height = 0;
    std::vector<Section> m_sections;
    std::vector<Line> m_lines;
    std::vector<std::unique_ptr<QTextLayout>> m_layouts; // one per line
    int m_passes = 0;
};

} // namespace kavro
