#pragma once

// LoadingView: the bubble loading indicator of the Iris panel and, while the
// pointer is over it (when hovering is enabled), a close button 10 points
// after the bubbles that runs the caller's cancel. No padding, frame or
// background of its own. Rules in LoadingViewModel.
//
// Main thread only.

#include "ui/shell/floating_panel.h"

#include <QWidget>

namespace kavro {

class BubbleLoading;
class CloseButton;
class LoadingViewModel;

class LoadingView final : public QWidget, public PanelOutline {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LoadingView)

public:
    // Without a compositor the panel is cut to this.
    [[nodiscard]] QPainterPath panelOutline() const override;
    LoadingView(qreal radius, LoadingViewModel& model, QWidget* parent = nullptr);
    ~LoadingView() override;

    [[nodiscard]] BubbleLoading* indicator() const { return m_bubbles; }
    [[nodiscard]] CloseButton* closeButton() const { return m_close; }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void bind();

    LoadingViewModel& m_model;
    BubbleLoading* m_bubbles; // a child
    CloseButton* m_close;     // a child
};

} // namespace kavro
