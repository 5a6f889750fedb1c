// A browser window as the desktop's accessibility bus shows it, for the
// end-to-end test and the idle benchmark: a toolbar with Back, Forward and
// Reload and an address field holding the page's whole address, and the
// article's title, byline and paragraphs below. Built as an executable named
// like a browser, so the Linux backends read it as one; nothing in it talks
// to Kavro.
//
//   firefox <address> <title> <paragraph>...
//
// It prints "ready" once its window is shown and active, and ends on "quit"
// (or the end of its input).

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

int main(int argc, char** argv) {
    QApplication application(argc, argv);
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

    auto* page = new QWidget;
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
