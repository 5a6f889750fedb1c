#pragma once

// PartialSummaryView: a summary while the model writes it — the page title and
// the pieces so far, in the panel's card look (IrisBackground), 300 points
// wide, 16 points of padding, in a scroll area that fades at its edges. The
// card grows with its text up to PartialSummaryModel::heightLimit(), then the
// text scrolls. Each new partial summary is taken in place, and only what
// changed is laid out and repainted (PartialSummaryColumn).
//
// Given a close model, the card has the loading indicator's close button too,
// at its top-right corner while the pointer is over the card: the summary can
// be cancelled while it streams, as before its first piece (LoadingViewModel's
// rules: disabled while a cancel runs).
//
// Main thread only.

#include "ui/iris/iris_page.h"

#include "ui/shell/floating_panel.h"

#include <QWidget>

namespace kavro {

class CloseButton;
class IrisBackground;
class LoadingViewModel;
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
    static constexpr int kCloseInset = 8;

    // `closeModel`, when given, must outlive the view (a child of it, say).
    explicit PartialSummaryView(qreal panelContentMaxHeight, LoadingViewModel* closeModel = nullptr,
                                QWidget* parent = nullptr);
    ~PartialSummaryView() override;

    void setSummary(const ViewableSummary& summary);
    void receiveState(const IrisViewState& state) override;

    [[nodiscard]] PartialSummaryModel& model() const { return *m_model; }
    [[nodiscard]] PartialSummaryColumn* column() const { return m_column; }
    [[nodiscard]] ScrimScrollView* scrollView() const { return m_scroll; }
    // Null without a close model.
    [[nodiscard]] CloseButton* closeButton() const { return m_close; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fit();
    void bindClose();

    PartialSummaryModel* m_model;   // a child
    IrisBackground* m_card;         // a child
    ScrimScrollView* m_scroll;      // owned by m_card
    PartialSummaryColumn* m_column; // owned by m_scroll
    LoadingViewModel* m_closeModel;
    CloseButton* m_close = nullptr; // a child, over the card
    int m_height = 0;
};

} // namespace kavro
