#pragma once

// MeetingNotesAvailable: the Iris panel's meeting prompt, a card 300 points
// wide in the panel's card look (IrisBackground) with 16 points of padding:
// the waveform symbol on a faint disc of the theme's general colour, the
// title "Record meeting notes?", the line "Kavro will record and transcribe
// your audio", a divider, then "Record Audio" (glowing, black label) above
// "Don't Record Audio" (secondary), both full width. The answers go to the
// meetings engine (MeetingNotesAvailableViewModel). Texts follow the text
// size; the icon keeps its size.
//
// The view-model must outlive the view. Main thread only.

#include "ui/shell/floating_panel.h"

#include <QWidget>

class QLabel;

namespace kavro {

class IrisBackground;
class MeetingNotesAvailableViewModel;
class StyledButton;
class SymbolView;

class MeetingNotesAvailable final : public QWidget, public PanelOutline {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingNotesAvailable)

public:
    // Without a compositor the panel is cut to this.
    [[nodiscard]] QPainterPath panelOutline() const override;
    static constexpr int kWidth = 300;
    static constexpr int kPadding = 16;
    static constexpr int kSpacing = 12;
    static constexpr int kIconPadding = 8;

    explicit MeetingNotesAvailable(MeetingNotesAvailableViewModel& model, QWidget* parent = nullptr);
    ~MeetingNotesAvailable() override;

    [[nodiscard]] QLabel* titleLabel() const { return m_title; }
    [[nodiscard]] QLabel* lineLabel() const { return m_line; }
    [[nodiscard]] StyledButton* recordButton() const { return m_record; }
    [[nodiscard]] StyledButton* dontRecordButton() const { return m_dontRecord; }
    [[nodiscard]] QWidget* icon() const { return m_icon; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    class Icon;
    void applyFonts();

    MeetingNotesAvailableViewModel& m_model;
    IrisBackground* m_card; // a child
    QWidget* m_content;     // owned by m_card
    QWidget* m_icon;
    QLabel* m_title;
    QLabel* m_line;
    StyledButton* m_record;
    StyledButton* m_dontRecord;
};

} // namespace kavro
