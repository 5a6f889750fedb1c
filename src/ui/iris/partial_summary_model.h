#pragma once

// PartialSummaryModel: the summary being written, as the partial summary view
// shows it: the page title and the pieces so far. Each new partial summary
// replaces the one before; the model reports how much of it is new (the first
// piece that differs), so the view lays out and repaints only that, never the
// whole text for every few words the model writes. Sources are never shown.
//
// The view's height follows its content up to a limit: frameHeight() is the
// content column's height with the view's padding, capped at
// panelContentMaxHeight − 64; beyond that the text scrolls.
//
//   PartialSummaryModel model(constants.panelContentMaxHeight);
//   model.setSummary(*state.summary());   // emits changed(firstChangedPiece, titleChanged)
//
// Main thread only.

#include "storage/summary.h"

#include <QList>
#include <QObject>
#include <QString>

namespace kavro {

class ViewableSummary;

class PartialSummaryModel final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PartialSummaryModel)

public:
    static constexpr qreal kWidth = 300.0;
    static constexpr qreal kPadding = 16.0;
    // How much lower the limit is than the finished summary's.
    static constexpr qreal kLimitReduction = 64.0;

    explicit PartialSummaryModel(qreal panelContentMaxHeight, QObject* parent = nullptr);
    ~PartialSummaryModel() override;

    void setSummary(const ViewableSummary& summary);

    [[nodiscard]] const QString& title() const { return m_title; }
    [[nodiscard]] const QList<SummaryContentPiece>& pieces() const { return m_pieces; }

    // The largest height of the view.
    [[nodiscard]] qreal heightLimit() const { return m_panelContentMaxHeight - kLimitReduction; }
    // The view's height for a content column of `columnHeight`.
    [[nodiscard]] qreal frameHeight(qreal columnHeight) const;

signals:
    // `firstChangedPiece`: the first piece that is new or differs (pieces().size() when
    // only pieces were removed at the end, or nothing changed in them).
    void changed(int firstChangedPiece, bool titleChanged);

private:
    qreal m_panelContentMaxHeight;
    QString m_title;
    QList<SummaryContentPiece> m_pieces;
};

} // namespace kavro
