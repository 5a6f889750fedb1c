#include "screenshot_pages.h"

#include "ui/design/text_style.h"

#include <QApplication>
#include <QEnterEvent>
#include <QEventLoop>
#include <QTimer>

namespace kavro::screenshots {

namespace {
Look& lookSlot() {
    static Look look;
    return look;
}
} // namespace

QString Look::name() const {
    const char* sizes[] = {"small", "medium", "large"};
    return QLatin1String(dark ? "dark-" : "light-") + QLatin1String(sizes[rawValue(textSize)]);
}

std::vector<Look> allLooks() {
    std::vector<Look> looks;
    for (bool dark : {false, true})
        for (TextSize size : kAllTextSizes)
            looks.push_back({dark, size});
    return looks;
}

const Look& currentLook() {
    return lookSlot();
}

void setCurrentLook(const Look& look) {
    lookSlot() = look;
}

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

void hover(QWidget& widget) {
    const QPointF at(2, 2);
    QEnterEvent event(at, at, widget.mapToGlobal(at));
    QApplication::sendEvent(&widget, &event);
}

} // namespace kavro::screenshots
