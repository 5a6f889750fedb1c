// A browser window as the desktop's accessibility bus shows it, for the
// end-to-end test and the idle benchmark: a toolbar with Back, Forward and
// Reload and an address field holding the page's whole address, and below it
// the page, a web document (as a browser's page is) holding the article's
// title, byline and paragraphs. Built as an executable named like a browser,
// so the Linux backends read it as one; nothing in it talks to Kavro.
//
//   firefox <address> <title> <paragraph>...
//
// It prints "ready" once its window is shown and active, and ends on "quit"
// (or the end of its input).

#include <QAccessibleWidget>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QScrollArea>
#include <QSocketNotifier>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <cstdio>
#include <iostream>
#include <string>
#include <unistd.h>

namespace {

// The page's accessible side, as a browser shows a page: a web document
// whose text interface holds the page's whole text. A reader of browsers
// takes it for the page, and the toolbar's texts for the browser's own.
class WebDocument final : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    WebDocument(QWidget* page, QString text)
        : QAccessibleWidget(page, QAccessible::WebDocument)
        , m_text(std::move(text)) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    [[nodiscard]] QString text(int startOffset, int endOffset) const override {
        return m_text.mid(startOffset, endOffset - startOffset);
    }
    [[nodiscard]] int characterCount() const override { return int(m_text.size()); }
    void selection(int /*index*/, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
    }
    [[nodiscard]] int selectionCount() const override { return 0; }
    void addSelection(int /*startOffset*/, int /*endOffset*/) override {}
    void removeSelection(int /*index*/) override {}
    void setSelection(int /*index*/, int /*startOffset*/, int /*endOffset*/) override {}
    [[nodiscard]] int cursorPosition() const override { return 0; }
    void setCursorPosition(int /*position*/) override {}
    [[nodiscard]] QRect characterRect(int /*offset*/) const override { return {}; }
    [[nodiscard]] int offsetAtPoint(const QPoint& /*point*/) const override { return -1; }
    void scrollToSubstring(int /*startIndex*/, int /*endIndex*/) override {}
    [[nodiscard]] QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    QString m_text;
};

// The page's text, for the factory below.
QString& pageText() {
    static QString text;
    return text;
}

QAccessibleInterface* webDocument(const QString& key, QObject* object) {
    if (key == QLatin1String("QWidget") && object->objectName() == QLatin1String("page"))
        return new WebDocument(static_cast<QWidget*>(object), pageText());
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QAccessible::installFactory(webDocument);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: %s <address> <title> <paragraph>...\n", argv[0]);
        return 2;
    }

    QMainWindow window;
    window.setWindowTitle(arguments[2]);
    auto* toolbar = window.addToolBar(QStringLiteral("Navigation"));
    toolbar->addAction(QStringLiteral("Back"));
    toolbar->addAction(QStringLiteral("Forward"));
    toolbar->addAction(QStringLiteral("Reload"));
    auto* address = new QLineEdit(arguments[1]);
    address->setAccessibleName(QStringLiteral("Address"));
    toolbar->addWidget(address);

    pageText() = arguments.mid(2).join(QLatin1Char('\n'));
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("page"));
    auto* layout = new QVBoxLayout(page);
    auto* title = new QLabel(arguments[2]);
    QFont heading = title->font();
    heading.setPointSize(heading.pointSize() * 2);
    title->setFont(heading);
    title->setWordWrap(true);
    layout->addWidget(title);
    for (qsizetype index = 3; index < arguments.size(); ++index) {
        auto* paragraph = new QLabel(arguments[index]);
        paragraph->setWordWrap(true);
        layout->addWidget(paragraph);
    }
    layout->addStretch();
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setWidget(page);
    window.setCentralWidget(scroll);
    window.resize(900, 700);
    window.show();
    window.activateWindow();

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        std::string line;
        if (!std::getline(std::cin, line) || line == "quit") {
            input.setEnabled(false);
            QApplication::quit();
        }
    });
    QTimer::singleShot(0, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    return QApplication::exec();
}
