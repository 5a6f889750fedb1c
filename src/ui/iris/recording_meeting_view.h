#pragma once

// RecordingMeetingView: the Iris panel's notice of an automatic meeting
// recording, a capsule 32 points high outlined by a 1-point white line: a
// light-green recording dot (5 points, 16 points from the leading edge) and,
// 8 points on, "Kavro is recording meeting notes" in white, medium, at a
// fixed 12 points whatever the text size, 16 points from the trailing edge.
// The panel places the corner glow behind it. It has no action: showing it
// starts the confirmation and hiding it cancels that
// (RecordingMeetingViewModel).
//
// The view-model must outlive the view. Main thread only.

#include "ui/shell/floating_panel.h"

#include <QWidget>

namespace kavro {

class RecordingMeetingViewModel;

class RecordingMeetingView final : public QWidget, public PanelOutline {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingMeetingView)

public:
    // Without a compositor the panel is cut to this.
    [[nodiscard]] QPainterPath panelOutline() const override;
    static constexpr int kHeight = 32;
    static constexpr int kDotDiameter = 5;
    static constexpr int kLeading = 16;
    static constexpr int kSpacing = 8;
    static constexpr int kTrailing = 16;
    static constexpr int kFontSize = 12;

    explicit RecordingMeetingView(RecordingMeetingViewModel& model, QWidget* parent = nullptr);
    ~RecordingMeetingView() override;

    [[nodiscard]] QString text() const;
    [[nodiscard]] QFont textFont() const;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    RecordingMeetingViewModel& m_model;
};

} // namespace kavro
