#pragma once

// The bug-report window's content: the feedback variant (a type picker) and
// the crash variant (a notice, type crash, crash reports attached), a
// description, images by file chooser or drop, and "Submit". It only binds
// and paints; BugReporterViewModel holds the state and the logic. Where the
// model saves reports on this computer, the footer says so, the button reads
// "Save Report", and the folder of a saved report is shown (selectable).
//
//   auto* window = new BugReporterView(/*crashed=*/false, submitter);
//   window->setAttribute(Qt::WA_DeleteOnClose);
//   window->show();                      // closes itself once the report is stored
//
// Ctrl+W and Escape close its window.
//
// Main thread only.

#include "ui/design/text_style.h"
#include "ui/feedback/bug_reporter_view_model.h"

#include <QHash>
#include <QPixmap>
#include <QWidget>

class QLabel;
class QMenu;
class QLineEdit;
class QPlainTextEdit;
class QHBoxLayout;

namespace kavro {

class StyledButton;

class BugReporterView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BugReporterView)

public:
    BugReporterView(bool crashed, BugReporterViewModel::Submitter submitter, QWidget* parent = nullptr);
    ~BugReporterView() override;

    [[nodiscard]] BugReporterViewModel& model() { return *m_model; }
    [[nodiscard]] StyledButton* submitButton() const { return m_submit; }
    [[nodiscard]] QPlainTextEdit* descriptionEditor() const { return m_description; }
    // The type picker's button and menu; none in the crash variant.
    [[nodiscard]] StyledButton* typeButton() const { return m_typeButton; }
    [[nodiscard]] QMenu* typeMenu() const { return m_typeMenu; }
    [[nodiscard]] QLabel* footerNote() const { return m_footer; }
    // The folder of the report saved last; hidden until one is.
    [[nodiscard]] QWidget* savedNote() const { return m_saved; }
    [[nodiscard]] QLineEdit* savedFolderField() const { return m_savedFolder; }

    // Opens the file chooser (images, one file).
    void chooseImage();

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void build();
    void applyStyles();
    // Makes the shown window as tall as its content needs at its width.
    void growToContent();
    void styleDescription();
    void refresh();
    void rebuildImages();
    [[nodiscard]] QPixmap thumbnail(const QUrl& url);

    BugReporterViewModel* m_model;
    QList<QLabel*> m_bodyLabels;
    QList<QLabel*> m_headings;
    QLabel* m_hint = nullptr;
    QLabel* m_footer = nullptr;
    StyledButton* m_typeButton = nullptr;
    QMenu* m_typeMenu = nullptr;
    QPlainTextEdit* m_description = nullptr;
    StyledButton* m_upload = nullptr;
    QWidget* m_imageRow = nullptr;
    QHBoxLayout* m_imageLayout = nullptr;
    StyledButton* m_submit = nullptr;
    QWidget* m_saved = nullptr;
    QLabel* m_savedLabel = nullptr;
    QLineEdit* m_savedFolder = nullptr;
    QList<QUrl> m_shownImages;
    QHash<QUrl, QPixmap> m_thumbnails;
    bool m_shownOnce = false;
    TextSize m_thumbnailStyleSize = TextSize::small;
};

// The toolbar button (the "ant" symbol) that asks for the feedback window.
class BugReportButton final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BugReportButton)

public:
    explicit BugReportButton(QWidget* parent = nullptr);
    [[nodiscard]] StyledButton* button() const { return m_button; }

signals:
    // The window group to open: "bug-reporter".
    void openWindowRequested(const QString& identifier);

private:
    StyledButton* m_button;
};

} // namespace kavro
