#include "screenshot_pages.h"

#include "ui/design/text_style.h"

#include "../ui_test_support.h"

#include <QApplication>
#include <QEnterEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace kavro::screenshots {

QLabel* caption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    applyTextStyle(*label, TextStyle::body3, TextSize::medium);
    return label;
}

QVBoxLayout* pageLayout(QWidget& page) {
    return static_cast<QVBoxLayout*>(page.layout());
}

void run(QWidget& page, int ms) {
    fitToContent(page);
    page.show();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

std::function<void(int ms)> holdAnimationClock(QWidget& page) {
    auto* driver = new test::ManualAnimationDriver;
    driver->setParent(&page);
    return [clock = QPointer<test::ManualAnimationDriver>(driver)](int ms) {
        if (clock)
            clock->play(ms);
    };
}

void hover(QWidget& widget) {
    const QPointF at(2, 2);
    QEnterEvent event(at, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &event);
}

} // namespace kavro::screenshots
