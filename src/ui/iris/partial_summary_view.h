#pragma once

// PartialSummaryView: a summary while the model writes it — the page title and
// the pieces so far, in the panel's card look (IrisBackground), 300 points
// wide, 16 points of padding, in a scroll area that fades at its edges. The
// card grows with its text up to PartialSummaryModel::heightLimit(), then the
// text scrolls. Each new partial summary is taken in place, and only what
// changed is laid out and repainted (PartialSummaryColumn).
//
// Main thread only.

#include "ui/iris/iris_page.h"

#include "ui/shell/floating_panel.h"

#include <QWidget>

namespace kavro {

class IrisBackground;
class PartialSummaryColumn;
class PartialSummaryModel;
class ScrimScrollView;
class ViewableSummary;

class PartialSummaryView final : public QWidget, public IrisStateReceiver, public PanelOutline {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PartialSummaryView)

public:
    // Without a compositor the panel is cut to this.
    [[nodiscard]] QPainterPath panelOutline() const override;
    explicit PartialSummaryView(qreal panelContentMaxHeight, QWidget* parent = nullptr);
    ~PartialSummaryView() override;

    void setSummary(const ViewableSummary& summary);
    void receiveState(const IrisViewState& state) override;

    [[nodiscard]] PartialSummaryModel& model() const { return *m_model; }
    [[nodiscard]] PartialSummaryColumn* column() const { return m_column; }
    [[nodiscard]] ScrimScrollView* scrollView() const { return m_scroll; }

    [[nodiscard]] QSize sizeHint() const override;

private:
    void fit();

    PartialSummaryModel* m_model;   // a child
    IrisBackground* m_card;         // a child
    ScrimScrollView* m_scroll;      // owned by m_card
    PartialSummaryColumn* m_column; // owned by m_scroll
    int m_height = 0;
};

} // namespace kavro
