#pragma once

// PasteLinkField: the Today panel's field for a link: the "link" symbol, a
// plain text field ("Paste a Link") and a black "Go" button on a white
// rounded card with a blue glow, 400 points wide. It edits the panel
// model's `pastedLink` and submits it through the model.
//
//   auto* field = new PasteLinkField(model, panel);
//   field->setClickOffExempt(controls->pasteLinkButton());  // that button toggles the field itself
//
// Keys while the field has focus: Return runs "Go" (also with an empty
// text; "Go" is only faded out then), Escape closes the field, and the paste
// shortcut replaces the whole text with the clipboard's string (nothing
// happens when the clipboard holds no text). A click anywhere outside the
// field closes it too. Closing keeps the text.
//
// Threads: the GUI thread.

#include "ui/design/animated_value.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;

namespace kavro {

class StyledButton;
class TodayPanelModel;

class PasteLinkField final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PasteLinkField)

public:
    static constexpr int kWidth = 400;

    explicit PasteLinkField(TodayPanelModel& model, QWidget* parent = nullptr);
    ~PasteLinkField() override;

    // A press on `widget` does not count as a click off the field.
    void setClickOffExempt(QWidget* widget) { m_exempt = widget; }

    [[nodiscard]] QLineEdit* lineEdit() const { return m_edit; }
    [[nodiscard]] StyledButton* goButton() const { return m_go; }
    // The opacity "Go" is heading for.
    [[nodiscard]] qreal goTargetOpacity() const { return m_goOpacity.target(); }

    [[nodiscard]] QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showText(const QString& text);
    void followText(const QString& text, bool animated);

    TodayPanelModel& m_model;
    QLineEdit* m_edit;
    StyledButton* m_go;
    AnimatedValue m_goOpacity{0.0};
    QPointer<QWidget> m_exempt;
};

} // namespace kavro
