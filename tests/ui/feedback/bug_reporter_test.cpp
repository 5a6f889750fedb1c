// The bug-report window: which files it takes, when it can submit, what it
// sends, and what the feedback and crash variants show.

#include "ui/feedback/bug_reporter_view.h"
#include "ui/feedback/bug_reporter_window.h"
#include "ui/feedback/feedback_texts.h"

#include "../ui_test_support.h"
#include "foundation/log.h"
#include "foundation/user_defaults.h"
#include "platform/desktop_picture.h"
#include "support/test_support.h"
#include "support/window_waits.h"
#include "ui/design/styled_button.h"
#include "ui/design/text_style.h"
#include "ui/shell/appearance_manager.h"

#include <QCoro/QCoroSignal>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace kavro::test {
namespace {

using BugType = BugReporterClient::BugType;

struct Sent {
    BugType type;
    QString description;
    QList<QUrl> images;
    bool collectCrashLog;
};

// Records each submission and lets the test decide when and how it ends.
class Backend final : public QObject {
    Q_OBJECT

public:
    BugReporterViewModel::Submitter submitter() {
        return [this](BugType type, QString description, QList<QUrl> images, bool crash) {
            return submit(type, std::move(description), std::move(images), crash);
        };
    }
    void finish(bool succeed) {
        m_succeed = succeed;
        emit release();
    }

    QList<Sent> sent;

signals:
    void release();

private:
    QCoro::Task<void> submit(BugType type, QString description, QList<QUrl> images, bool crash) {
        sent.append({type, description, images, crash});
        co_await qCoro(this, &Backend::release);
        if (!m_succeed)
            throw std::runtime_error("storage refused");
    }
    bool m_succeed = true;
};

class BugReporterTest : public ::testing::Test {
protected:
    QUrl writeImage(const QString& name, const char* format = "PNG") {
        QImage image(64, 32, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = files.filePath(name);
        EXPECT_TRUE(image.save(path, format));
        return QUrl::fromLocalFile(path);
    }
    QUrl writeFile(const QString& name, const QByteArray& bytes) {
        QFile file(files.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return QUrl::fromLocalFile(file.fileName());
    }

    QTemporaryDir files;
    Backend backend;
};

TEST_F(BugReporterTest, TakesOnlyImageFilesByTheirContent) {
    BugReporterViewModel model(false, backend.submitter());
    const QUrl png = writeImage(QStringLiteral("shot.png"));
    const QUrl jpegNamedText = writeImage(QStringLiteral("photo.txt"), "JPG");
    const QUrl textNamedPng = writeFile(QStringLiteral("notes.png"), "just some text");
    QDir(files.path()).mkpath(QStringLiteral("folder"));
    const QUrl folder = QUrl::fromLocalFile(files.filePath(QStringLiteral("folder")));
    writeImage(QStringLiteral("folder/inside.png"));
    const QUrl huge =
        writeFile(QStringLiteral("huge.png"), QByteArray(BugReporterViewModel::kMaximumImageBytes + 1, 0));
    const QUrl remote(QStringLiteral("https://example.com/a.png"));

    EXPECT_EQ(model.addDroppedURLs({png, textNamedPng, folder, jpegNamedText, huge, remote, png}), 3);
    EXPECT_EQ(model.imageURLs(), (QList<QUrl>{png, jpegNamedText, png}));

    LogCapture capture;
    EXPECT_FALSE(model.addChosenImage(textNamedPng));
    EXPECT_EQ(capture.countStartingWith(QString(FeedbackTexts::failedToGetImage), LogLevel::kFailure), 1);
    EXPECT_TRUE(model.addChosenImage(png));

    // "Remove" takes out every copy.
    model.removeImage(png);
    EXPECT_EQ(model.imageURLs(), QList<QUrl>{jpegNamedText});
}

TEST_F(BugReporterTest, SubmitsOnceAtATimeAndClosesOnlyWhenStored) {
    BugReporterViewModel model(false, backend.submitter());
    EXPECT_FALSE(model.canSubmit());
    model.setDescription(QStringLiteral(" "));
    EXPECT_TRUE(model.canSubmit()); // a blank is a description
    const QUrl png = writeImage(QStringLiteral("a.png"));
    model.addDroppedURLs({png, png});
    model.setBugType(BugType::crash); // the feedback window offers crash too

    int closed = 0;
    QObject::connect(&model, &BugReporterViewModel::submitted, [&closed] { ++closed; });
    model.submit();
    EXPECT_TRUE(model.isSubmitting());
    EXPECT_FALSE(model.canSubmit());
    model.submit(); // a second press while the first runs
    ASSERT_EQ(backend.sent.size(), 1);
    EXPECT_EQ(backend.sent[0].type, BugType::crash);
    EXPECT_EQ(backend.sent[0].description, QStringLiteral(" "));
    EXPECT_EQ(backend.sent[0].images, (QList<QUrl>{png, png}));
    EXPECT_FALSE(backend.sent[0].collectCrashLog);

    // A failure is logged, keeps everything, and allows another try.
    LogCapture capture;
    backend.finish(false);
    waitUntil([&] { return !model.isSubmitting(); });
    EXPECT_EQ(closed, 0);
    EXPECT_TRUE(capture.contains(QString(FeedbackTexts::failedToSend) + QStringLiteral("storage refused"),
                                 LogLevel::kLifecycle));
    EXPECT_EQ(model.imageURLs().size(), 2);
    EXPECT_TRUE(model.canSubmit());

    model.submit();
    backend.finish(true);
    waitUntil([&] { return closed == 1; });
    EXPECT_EQ(backend.sent.size(), 2);
}

TEST_F(BugReporterTest, TheFeedbackWindowOffersEveryTypeAndStartsWithBug) {
    BugReporterView view(false, backend.submitter());
    view.show();
    EXPECT_EQ(view.windowTitle(), QStringLiteral("Report Feedback"));
    EXPECT_EQ(view.model().bugType(), BugType::bug);
    ASSERT_NE(view.typeMenu(), nullptr);
    QStringList entries;
    for (QAction* action : view.typeMenu()->actions())
        entries.append(action->text());
    EXPECT_EQ(entries, (QStringList{"I've got some ideas!", "Kavro is usable, but something is broken",
                                    "Kavro is unusable", "Kavro Crashed"}));
    view.typeMenu()->actions().at(0)->trigger();
    EXPECT_EQ(view.model().bugType(), BugType::feedback);

    QStringList texts;
    for (const QLabel* label : view.findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QStringLiteral("Feedback")));
    EXPECT_FALSE(texts.contains(QString(FeedbackTexts::crashNotice)));

    EXPECT_FALSE(view.submitButton()->isEnabled());
    view.descriptionEditor()->setPlainText(QStringLiteral("It froze"));
    EXPECT_TRUE(view.submitButton()->isEnabled());
    view.submitButton()->click();
    EXPECT_FALSE(view.submitButton()->isEnabled()); // while it runs
    backend.finish(true);
    waitUntil([&] { return !view.isVisible(); });
}

// Both windows open ready for typing: the keys go into the text, and the
// type button's menu stays shut.
TEST_F(BugReporterTest, TypingInANewWindowWritesTheDescription) {
    for (const bool crashed : {false, true}) {
        SCOPED_TRACE(crashed ? "crash window" : "feedback window");
        BugReporterView view(crashed, backend.submitter());
        view.show();
        view.activateWindow();
        ASSERT_TRUE(kavro::test::waitForActive(&view));
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        EXPECT_EQ(focused, view.descriptionEditor());
        QTest::keyClicks(focused, QStringLiteral("It froze "));
        EXPECT_EQ(view.descriptionEditor()->toPlainText(), QStringLiteral("It froze "));
        EXPECT_EQ(view.model().description(), QStringLiteral("It froze "));
        if (view.typeMenu() != nullptr) {
            EXPECT_FALSE(view.typeMenu()->isVisible());
        }
    }
}

TEST_F(BugReporterTest, TheCrashWindowAsksWhatTheUserWasDoingAndSendsTheCrashReports) {
    BugReporterView view(true, backend.submitter());
    view.show();
    EXPECT_EQ(view.model().bugType(), BugType::crash);
    EXPECT_EQ(view.typeMenu(), nullptr);
    QStringList texts;
    for (const QLabel* label : view.findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(QString(FeedbackTexts::crashNotice)));
    EXPECT_TRUE(texts.contains(QStringLiteral("I was...")));
    EXPECT_FALSE(texts.contains(QString(FeedbackTexts::typeHeading)));

    // A drop of a screenshot and a document: the screenshot is taken.
    QMimeData data;
    data.setUrls({writeImage(QStringLiteral("crash.png")), writeFile(QStringLiteral("doc.pdf"), "%PDF-1.4")});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&view, &drop);
    EXPECT_EQ(view.model().imageURLs().size(), 1);

    view.descriptionEditor()->setPlainText(QStringLiteral("opening a PDF"));
    view.submitButton()->click();
    ASSERT_EQ(backend.sent.size(), 1);
    EXPECT_EQ(backend.sent[0].type, BugType::crash);
    EXPECT_TRUE(backend.sent[0].collectCrashLog);
    backend.finish(false);
    waitUntil([&] { return view.submitButton()->isEnabled(); });
    EXPECT_TRUE(view.isVisible());
}

// A copy without an account service keeps reports on this computer: the
// window says so before anything is sent, its button saves, and after the
// save it stays open and shows the report's folder, selectable.
TEST_F(BugReporterTest, WithoutAnAccountServiceTheReportIsSavedAndItsFolderShown) {
    BugReporterView view(false, backend.submitter());
    QList<Sent> saved;
    view.model().setSaver(
        [&saved](BugType type, QString description, QList<QUrl> images, bool crash) -> QCoro::Task<QString> {
            saved.append({type, description, images, crash});
            co_return QStringLiteral("/home/ada/.local/share/com.kavro/bug-reports/report-1");
        });
    view.show();
    EXPECT_EQ(view.footerNote()->text(), QString(FeedbackTexts::savedLocallyNote));
    EXPECT_EQ(view.submitButton()->text(), QStringLiteral("Save Report"));
    EXPECT_TRUE(view.savedNote()->isHidden());

    view.descriptionEditor()->setPlainText(QStringLiteral("It froze"));
    view.submitButton()->click();
    waitUntil([&] { return !view.savedNote()->isHidden(); });
    EXPECT_TRUE(backend.sent.isEmpty()) << "nothing is sent";
    ASSERT_EQ(saved.size(), 1);
    EXPECT_EQ(saved[0].description, QStringLiteral("It froze"));
    EXPECT_EQ(view.savedFolderField()->text(),
              QStringLiteral("/home/ada/.local/share/com.kavro/bug-reports/report-1"));
    EXPECT_TRUE(view.savedFolderField()->isReadOnly());
    EXPECT_TRUE(view.isVisible()) << "the window stays to show where the report went";
    EXPECT_TRUE(view.submitButton()->isEnabled());
}

// What the user types reads on the field in either desktop palette, in both
// windows: the field sets its ground, so it must set the text's colour too,
// never take a desktop's white text onto a ground of its own.
TEST_F(BugReporterTest, TypedTextReadsOnTheFieldInLightAndDarkDesktops) {
    for (const bool dark : {false, true}) {
        for (const bool crashed : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << (dark ? "dark" : "light") << (crashed ? " crash" : " feedback"));
            const ScopedAppPalette desktop(dark ? darkThemePalette() : lightThemePalette());
            BugReporterView view(crashed, backend.submitter());
            view.resize(560, view.sizeHint().height());
            view.show();
            QPlainTextEdit& field = *view.descriptionEditor();
            field.setPlainText(QStringLiteral("The panel stayed empty after I opened a long article"));
            QCoreApplication::processEvents();
            const QImage shown = field.viewport()->grab().toImage();
            EXPECT_GE(inkContrast(shown), 4.5);
        }
    }
}

// The window as the application opens it, at the user's text size, and as it
// follows a size chosen while it is open: every text shows whole (a wrapped
// label as tall as its lines), in both variants, however large the text.
TEST_F(BugReporterTest, EveryTextShowsWholeAtEachTextSize) {
    QTemporaryDir home;
    UserDefaults defaults(home.filePath(QStringLiteral("settings.json")));
    AppearanceManager appearance(defaults, std::make_shared<FixedDesktopPicture>(std::nullopt),
                                 [] { return std::nullopt; });
    const auto expectWhole = [](const QWidget& window) {
        for (const QLabel* label : window.findChildren<QLabel*>()) {
            if (!label->isVisible() || label->text().isEmpty())
                continue;
            const int needed =
                label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
            EXPECT_GE(label->height(), needed) << label->text().toStdString();
        }
    };
    for (const bool crashed : {false, true}) {
        for (const TextSize size : {TextSize::small, TextSize::medium, TextSize::large}) {
            SCOPED_TRACE(testing::Message() << (crashed ? "crash window" : "feedback window")
                                            << ", opened at text size " << static_cast<int>(size));
            appearance.setTextSize(size);
            const std::unique_ptr<BugReporterView> window =
                makeBugReporterWindow(crashed, backend.submitter(), appearance);
            window->show();
            ASSERT_TRUE(waitForActive(window.get()));
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            expectWhole(*window);
            // Larger while it is open.
            appearance.setTextSize(TextSize::large);
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
            expectWhole(*window);
        }
    }
}

} // namespace
} // namespace kavro::test

#include "bug_reporter_test.moc"
