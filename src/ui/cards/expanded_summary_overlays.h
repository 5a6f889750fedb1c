#pragma once

// The two overlays of the expanded summary's left column, laid over the card
// by ExpandedSummary:
//  - ThemePicker: the column of theme swatches that unfolds above the theme
//    button. Closed, it is invisible and takes no clicks; open, its swatches
//    are enabled unless a recolour is being stored.
//  - DeleteConfirmation: the popup at the delete button that asks before
//    deleting, with "Cancel" and "Delete". "Delete" is disabled (and says so)
//    while the deletion runs.
//
//   auto* picker = new ThemePicker(model, card);
//   picker->place(themeButton.geometry());
//
// Both read the ExpandedSummaryModel and report the user's choices to it.
//
// Threads: the GUI thread.

#include "ui/design/animated_value.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace kavro {

class ExpandedSummaryModel;
class StyledButton;
class ThemeIcon;

class ThemePicker final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ThemePicker)

public:
    static constexpr int kSpacing = 8;

    ThemePicker(ExpandedSummaryModel& model, QWidget* parent);
    ~ThemePicker() override;

    // Places the column over the theme button at `button` (in the parent's coordinates).
    void place(const QRect& button);
    [[nodiscard]] const QList<ThemeIcon*>& swatches() const { return m_swatches; }
    // How far the open column sits above the button's top: (themes + 1) × 25.
    [[nodiscard]] int openOffset() const;
    // The theme button: the focus goes back to it when the column folds away
    // under a swatch that has it.
    void setButton(QWidget& button);

private:
    void sync();
    void applyProgress();

    ExpandedSummaryModel& m_model;
    QList<ThemeIcon*> m_swatches;
    QPointer<QWidget> m_themeButton;
    AnimatedValue m_open;
    QRect m_button;
};

class DeleteConfirmation final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeleteConfirmation)

public:
    static constexpr int kMinimumWidth = 300;
    static constexpr int kMinimumHeight = 125;

    DeleteConfirmation(ExpandedSummaryModel& model, QWidget* parent);
    ~DeleteConfirmation() override;

    // Hangs the popup from the delete button at `button` (in the parent's coordinates).
    void place(const QRect& button);
    [[nodiscard]] StyledButton& cancelButton() const { return *m_cancel; }
    [[nodiscard]] StyledButton& deleteButton() const { return *m_delete; }
    [[nodiscard]] QLabel& question() const { return *m_question; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();
    void applyTheme();

    ExpandedSummaryModel& m_model;
    QLabel* m_title;
    QLabel* m_question;
    StyledButton* m_cancel;
    StyledButton* m_delete;
    QRect m_button;
};

} // namespace kavro
