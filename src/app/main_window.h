#pragma once

// The dashboard window: a top-level window titled "Kavro" (the delegate finds
// it by that title) around the root view. It opens at the size stored under
// "mainWindowWidth" / "mainWindowHeight" (the layout's default size when none
// is stored), keeps the size the user gives it, and deletes itself when
// closed. Its minimum width is the onboarding's until the stored onboarding
// stage is completed, the dashboard's from then on. Until no size is stored
// (a first start), the onboarding's window is as tall as its page needs
// (the content's heightForWidth), growing when a step needs more, until the
// user sizes it. Size, minimum and place always fit the screen's available
// area (screen_fit.h): a smaller screen bounds them, and the pages scroll
// what does not fit. A shown window grows in place, moving only where that
// lets it show the whole step (growWindowOnScreen).
//
//   auto* window = new MainWindow(defaults, constants,
//                                 [&](QWidget* parent) { return new ContentView(..., parent); });
//   connect(window, &MainWindow::shown, &windows, &AppWindows::dashboardShown);
//   window->show();
//
// Main thread only. `defaults` must outlive the window.

#include <QWidget>

#include <functional>
#include <optional>

namespace kavro {

struct LayoutConstants;
class UserDefaults;

class MainWindow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    using ContentBuilder = std::function<QWidget*(QWidget* parent)>;

    MainWindow(UserDefaults& defaults, const LayoutConstants& constants, const ContentBuilder& buildContent);
    ~MainWindow() override;

    [[nodiscard]] QWidget* content() const { return m_content; }

signals:
    // Each time the window is shown (not when it only comes back from being minimised).
    void shown();
    void closed();

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The minimum size for the stored onboarding stage: the onboarding's or the dashboard's.
    void followStage();
    [[nodiscard]] bool showsOnboarding() const;
    // As tall as the onboarding's page needs, within the screen's available area.
    void growToContent();

    UserDefaults& m_defaults;
    QSize m_dashboardMinimum;
    QSize m_onboardingMinimum;
    QWidget* m_content; // a child
    // The height follows the onboarding's content: none was stored and the user has not sized the window.
    bool m_followsContent;
    QSize m_grownTo;                  // the size growToContent() gave last
    std::optional<bool> m_minimumFor; // whether the minimum set is the onboarding's
};

} // namespace kavro
