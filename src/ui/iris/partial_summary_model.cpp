#include "ui/iris/partial_summary_model.h"

#include "mediator/viewable_summary.h"

#include <algorithm>

namespace kavro {

PartialSummaryModel::PartialSummaryModel(qreal panelContentMaxHeight, QObject* parent)
    : QObject(parent)
    , m_panelContentMaxHeight(panelContentMaxHeight) {}

PartialSummaryModel::~PartialSummaryModel() = default;

void PartialSummaryModel::setSummary(const ViewableSummary& summary) {
    QString title = summary.title();
    QList<SummaryContentPiece> pieces = summary.content();
    const bool titleChanged = title != m_title;
    qsizetype first = 0;
    const qsizetype common = std::min(pieces.size(), m_pieces.size());
    while (first < common && pieces[first].header == m_pieces[first].header &&
           pieces[first].content == m_pieces[first].content)
        ++first;
    if (!titleChanged && first == pieces.size() && pieces.size() == m_pieces.size())
        return;
    m_title = std::move(title);
    m_pieces = std::move(pieces);
    emit changed(static_cast<int>(first), titleChanged);
}

qreal PartialSummaryModel::frameHeight(qreal columnHeight) const {
    // The padding is part of the frame, so a short column fits without scrolling.
    return std::min(heightLimit(), columnHeight + 2 * kPadding);
}

} // namespace kavro
