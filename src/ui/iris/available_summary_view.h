#pragma once

// AvailableSummaryView: the offer pill, "Create Summary" in white on a 32-point
// capsule outlined in white; while the pointer is over it the close button
// appears at its trailing end and the label gives up its trailing padding.
// Its rules live in AvailableSummaryViewModel; the view binds and paints. The
// corner glow behind it is placed by the panel's root view.
//
// Main thread only.

#include "ui/shell/floating_panel.h"

#include <QWidget>

namespace kavro {

class AvailableSummaryViewModel;
class CloseButton;
class StyledButton;

class AvailableSummaryView final : public QWidget, public PanelOutline {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AvailableSummaryView)

public:
    // Without a compositor the panel is cut to this.
    [[nodiscard]] QPainterPath panelOutline() const override;
    // The model must outlive the view (the root view makes it the view's child).
    explicit AvailableSummaryView(AvailableSummaryViewModel& model, QWidget* parent = nullptr);
    ~AvailableSummaryView() override;

    [[nodiscard]] StyledButton* createButton() const { return m_create; }
    [[nodiscard]] CloseButton* closeButton() const { return m_close; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void bind();

    AvailableSummaryViewModel& m_model;
    StyledButton* m_create; // a child
    CloseButton* m_close;   // a child
};

} // namespace kavro
