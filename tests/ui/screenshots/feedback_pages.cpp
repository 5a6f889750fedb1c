// Pages for the bug-report windows: the feedback window empty, filled in
// with screenshots attached, while a submission runs, at a larger text size,
// and the crash window. Each is opened as the application opens it, with the
// user's text size where the application keeps it (the "textSize" setting):
// the program never sets a window's text size itself.

#include "screenshot_pages.h"

#include "foundation/user_defaults.h"
#include "platform/desktop_picture.h"
#include "ui/design/styled_button.h"
#include "ui/design/text_style.h"
#include "ui/feedback/bug_reporter_view.h"
#include "ui/feedback/bug_reporter_window.h"
#include "ui/shell/appearance_manager.h"

#include <QCoro/QCoroTask>

#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QUrl>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace kavro::screenshots {
namespace {

// A submission kept in flight while the page is taken, so the window shows its
// running state. It ends when the view model that started it goes with the
// page: the submission's coroutines then unwind (and free what they hold)
// rather than stay suspended past the end of the program.
class HeldSubmission {
public:
    // Ends the submission being held, if one is.
    void release() {
        if (m_waiting)
            std::exchange(m_waiting, {}).resume();
    }

    // The compiler may copy what is awaited: the awaiter only points here.
    struct Wait {
        HeldSubmission* hold;
        [[nodiscard]] bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) const noexcept { hold->m_waiting = handle; }
        void await_resume() const noexcept {}
    };
    [[nodiscard]] Wait wait() { return Wait{this}; }

private:
    std::coroutine_handle<> m_waiting;
};

QCoro::Task<void> heldSubmit(std::shared_ptr<HeldSubmission> hold) {
    co_await hold->wait();
}

QTemporaryDir& imageFolder() {
    static QTemporaryDir folder;
    return folder;
}

QUrl sampleImage(const QString& name, QSize size, QColor top, QColor bottom) {
    QImage image(size, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 0, size.height());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.fillRect(image.rect(), gradient);
    painter.setPen(Qt::white);
    painter.drawRect(image.rect().adjusted(8, 8, -9, -9));
    painter.end();
    const QString path = QDir(imageFolder().path()).filePath(name);
    image.save(path);
    return QUrl::fromLocalFile(path);
}

// The user's settings, with the text size they chose, for as long as a window lives.
class UserSettings final : public QObject {
public:
    explicit UserSettings(TextSize size)
        : m_defaults(imageFolder().filePath(QStringLiteral("settings.json")))
        , m_appearance(m_defaults, std::make_shared<FixedDesktopPicture>(std::nullopt),
                       [] { return std::nullopt; }) {
        m_appearance.setTextSize(size);
    }
    [[nodiscard]] const AppearanceManager& appearance() const { return m_appearance; }

private:
    UserDefaults m_defaults;
    AppearanceManager m_appearance;
};

// The user's text size is the look's unless given. `laptop`: no larger than
// a laptop's screen lets a window be.
std::unique_ptr<QWidget> window(bool crashed, std::optional<TextSize> size = std::nullopt,
                                bool laptop = false) {
    auto hold = std::make_shared<HeldSubmission>();
    auto* settings = new UserSettings(size.value_or(currentLook().textSize));
    auto view = makeBugReporterWindow(
        crashed, [hold](BugReporterClient::BugType, QString, QList<QUrl>, bool) { return heldSubmit(hold); },
        settings->appearance());
    settings->setParent(view.get());
    // By the model's destroyed() its QPointers read null: the submission ends
    // without touching the model or the half-destroyed view.
    QObject::connect(&view->model(), &QObject::destroyed, [hold] { hold->release(); });
    view->setAutoFillBackground(true);
    if (laptop) {
        view->setMaximumSize(laptopWindowSize());
        view->resize(view->size().boundedTo(laptopWindowSize()));
    }
    view->show();
    return std::unique_ptr<QWidget>(view.release());
}

std::unique_ptr<QWidget> filled(bool submitting) {
    auto page = window(false);
    auto& view = static_cast<BugReporterView&>(*page);
    view.descriptionEditor()->setPlainText(QStringLiteral(
        "The summary panel stayed empty after I opened a long article; closing it and opening it "
        "again did not help."));
    view.model().setBugType(BugReporterClient::BugType::urgent);
    view.model().addDroppedURLs(
        {sampleImage(QStringLiteral("wide.png"), {1600, 900}, QColor(107, 149, 255), QColor(40, 60, 120)),
         sampleImage(QStringLiteral("tall.png"), {600, 1200}, QColor(230, 100, 145), QColor(120, 40, 80)),
         sampleImage(QStringLiteral("square.jpg"), {800, 800}, QColor(90, 180, 120), QColor(30, 80, 50))});
    if (submitting)
        view.model().submit();
    return page;
}

// The feedback window with its type menu open, as a click on the type button opens it.
std::unique_ptr<QWidget> typeMenuOpen() {
    auto page = window(false);
    auto& view = static_cast<BugReporterView&>(*page);
    (void)settle();
    view.typeButton()->click();
    (void)waitUntil([&view] { return view.typeMenu()->isVisible(); });
    return page;
}

// The description's own menu (cut, copy, paste...), as a right-click opens it.
std::unique_ptr<QWidget> descriptionMenuOpen() {
    auto page = window(false);
    auto& view = static_cast<BugReporterView&>(*page);
    view.descriptionEditor()->setPlainText(QStringLiteral("It froze"));
    (void)settle();
    (void)openContextMenu(*view.descriptionEditor()->viewport(), QPoint(20, 12));
    return page;
}

// The feedback window with the keyboard's focus moved by Tab to its type
// button, or to the description typed into.
std::unique_ptr<QWidget> focused(bool description) {
    auto page = window(false);
    auto& view = static_cast<BugReporterView&>(*page);
    view.descriptionEditor()->setPlainText(QStringLiteral("The panel stayed empty"));
    (void)settle();
    QWidget* control = description ? static_cast<QWidget*>(view.descriptionEditor()) : view.typeButton();
    (void)tabTo(*control);
    return page;
}

} // namespace

std::vector<Page> feedbackPages() {
    std::vector<Page> pages{
        {QStringLiteral("feedback_window_empty"), [] { return window(false); }},
        {QStringLiteral("feedback_window_filled"), [] { return filled(false); }},
        {QStringLiteral("feedback_window_submitting"), [] { return filled(true); }},
        {QStringLiteral("feedback_window_large_text"), [] { return window(false, TextSize::large); }, false,
         false, true},
        {QStringLiteral("feedback_crash_window"), [] { return window(true); }},
        {QStringLiteral("feedback_window_laptop"), [] { return window(false, std::nullopt, true); }},
        {QStringLiteral("feedback_crash_window_laptop"), [] { return window(true, std::nullopt, true); }},
        {QStringLiteral("feedback_window_type_menu"), typeMenuOpen},
        {QStringLiteral("feedback_window_description_menu"), descriptionMenuOpen},
        {QStringLiteral("feedback_focus_button"), [] { return focused(false); }},
        {QStringLiteral("feedback_focus_text_field"), [] { return focused(true); }},
    };
    for (Page& page : pages)
        if (page.name.startsWith(QLatin1String("feedback_focus_")))
            page.shows = focusRingShown;
    return pages;
}

} // namespace kavro::screenshots
