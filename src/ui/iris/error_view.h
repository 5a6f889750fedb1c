#pragma once

// ErrorView: a failure in the Iris panel, 300 points wide on the heads-up
// material with rounded corners: a header row (kind label and code, upper
// case, faint), "Oops...", the failure's sentence as plain text, its cause
// where known (a line a shade quieter), a divider,
// and the buttons — "Retry" (glowing) when offered, then "Cancel", sharing
// the row; above them, where the settings can mend the failure, "Open
// Settings" (at "Language Model") across the width. Rules in ErrorViewModel.
//
// Main thread only.

#include "ui/shell/floating_panel.h"

#include <QWidget>

class QLabel;

namespace kavro {

class ErrorViewModel;
class StyledButton;

class ErrorView final : public QWidget, public PanelOutline {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ErrorView)

public:
    // Without a compositor the panel is cut to this.
    [[nodiscard]] QPainterPath panelOutline() const override;
    static constexpr int kWidth = 300;
    static constexpr qreal kCornerRadius = 12.0;

    explicit ErrorView(ErrorViewModel& model, QWidget* parent = nullptr);
    ~ErrorView() override;

    [[nodiscard]] QLabel* kindLabel() const { return m_kind; }
    [[nodiscard]] QLabel* codeLabel() const { return m_code; }
    [[nodiscard]] QLabel* titleLabel() const { return m_title; }
    [[nodiscard]] QLabel* messageLabel() const { return m_message; }
    // The cause under the sentence; hidden where it is not known.
    [[nodiscard]] QLabel* causeLabel() const { return m_cause; }
    [[nodiscard]] StyledButton* retryButton() const { return m_retry; }
    [[nodiscard]] StyledButton* cancelButton() const { return m_cancel; }
    [[nodiscard]] StyledButton* settingsButton() const { return m_settings; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void bind();
    void applyFonts();

    ErrorViewModel& m_model;
    QLabel* m_kind;
    QLabel* m_code;
    QLabel* m_title;
    QLabel* m_message;
    QLabel* m_cause;
    StyledButton* m_retry;
    StyledButton* m_cancel;
    StyledButton* m_settings;
};

} // namespace kavro
