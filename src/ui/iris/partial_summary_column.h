#pragma once

// PartialSummaryColumn: the content column of the partial summary view, one
// painted widget: the title, then one section per piece (a divider, the
// header, the text as paragraphs). All text is plain text.
//
// It keeps the laid-out text of every line of every piece. When the model
// reports a change, only the lines whose text differs are laid out again —
// while a piece is being written, that is its last line — and only the area
// from the first changed line down is repainted; painting draws only the lines
// inside the area asked for. So a long summary costs the same per update as a
// short one.
//
// Its height is its content's height at its width (heightForWidth); it
// reports a new height through updateGeometry().
//
// Being painted, it tells assistive technology what it shows: the title as
// its accessible name, each piece's header and text as its description.
//
// Main thread only.

#include "ui/design/text_style.h"

#include <QWidget>

#include <memory>
#include <vector>

class QTextLayout;

namespace kavro {

class PartialSummaryModel;

class PartialSummaryColumn final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PartialSummaryColumn)

public:
    static constexpr qreal kTitleSpacing = 16.0;
    static constexpr qreal kSeparatorPadding = 16.0;
    static constexpr qreal kHeaderSpacing = 12.0;
    // The gap between two lines of a text is one empty line of this pixel size.
    static constexpr int kParagraphSeparatorPixelSize = 12;

    explicit PartialSummaryColumn(const PartialSummaryModel& model, QWidget* parent = nullptr);
    ~PartialSummaryColumn() override;

    [[nodiscard]] qreal contentHeight() const { return m_height; }
    // Room kept free at the end of the title's lines (for a control over the card's corner).
    void setTitleEndInset(qreal inset);
    // Text layouts made since construction, for checking that updates stay incremental.
    [[nodiscard]] int layoutsMade() const { return m_layoutsMade; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

signals:
    void contentHeightChanged(qreal height);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Line;
    struct Section;

    void onChanged(int firstChangedPiece, bool titleChanged);
    void updateAccessibleText();
    void rebuildAll();
    // Lays out what differs from the model; returns the first y that changed.
    qreal sync(int firstChangedPiece, bool titleChanged, bool force);
    [[nodiscard]] std::unique_ptr<QTextLayout> layOut(const QString& text, const QFont& font,
                                                      qreal endInset = 0.0);
    void place();
    [[nodiscard]] qreal layoutWidth() const;

    const PartialSummaryModel& m_model;
    TextSize m_textSize = TextSize::small;
    QFont m_titleFont;
    qreal m_titleEndInset = 0.0;
    QFont m_headerFont;
    QFont m_bodyFont;
    qreal m_separatorLineHeight = 0.0;
    std::unique_ptr<QTextLayout> m_title;
    qreal m_titleHeight = 0.0;
    std::vector<Section> m_sections;
    qreal m_height = 0.0;
    int m_laidOutWidth = -1;
    int m_layoutsMade = 0;
};

} // namespace kavro
