#pragma once

// TodayModelNotice: the Today panel's word that summaries need a language
// model, shown until one can answer: a title, what is missing and where to
// set it (the model's own sentence), and a button that opens the settings at
// "Language Model". A rounded tint behind it sets it apart from the
// greeting; it follows the user's text size.
//
//   auto* notice = new TodayModelNotice(panel);
//   notice->setSentence(readiness.sentence());
//   connect(notice, &TodayModelNotice::openSettingsRequested, panel, ...);
//
// Main thread only.

#include "ui/design/text_style.h"

#include <QWidget>

class QLabel;

namespace kavro {

class StyledButton;

class TodayModelNotice final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TodayModelNotice)

public:
    // The widest it grows, points.
    static constexpr int kMaximumWidth = 440;

    explicit TodayModelNotice(QWidget* parent = nullptr);
    ~TodayModelNotice() override;

    void setSentence(const QString& sentence);
    [[nodiscard]] QString sentence() const;
    [[nodiscard]] StyledButton& openButton() const { return *m_open; }
    void setTextSize(TextSize size);

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;

signals:
    void openSettingsRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_sentence;
    StyledButton* m_open;
};

} // namespace kavro
