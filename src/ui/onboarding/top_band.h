#pragma once

// The plain band across the top of the onboarding pages: 50 high in the
// page's background colour with a black line at 25 % under it, lying over
// whatever the page shows there. It holds the window's toolbar items: a
// title in the middle and the bug-report button at the trailing end.
//
// Main thread only.

#include <QWidget>

class QLabel;

namespace kavro {

class BugReportButton;

class TopBand final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TopBand)

public:
    static constexpr int kHeight = 50;

    explicit TopBand(QWidget* parent = nullptr);
    ~TopBand() override;

    void setTitle(const QString& title);
    [[nodiscard]] QLabel* titleLabel() const { return m_title; }
    [[nodiscard]] BugReportButton* bugReportButton() const { return m_bugReport; }
    // Hides the toolbar items (the band itself stays).
    void setToolbarVisible(bool visible);
    [[nodiscard]] bool isToolbarVisible() const { return m_toolbarVisible; }

signals:
    // The bug-report button asks for the window group `identifier` ("bug-reporter").
    void openWindowRequested(const QString& identifier);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    BugReportButton* m_bugReport;
    bool m_toolbarVisible = true;
};

} // namespace kavro
