#include "screenshot_pages.h"

#include "ui/design/screen_fit.h"
#include "ui/design/text_style.h"

#include "../ui_test_support.h"

#include <QApplication>
#include <QEnterEvent>
#include <QEventLoop>
#include <QPointer>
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

QSize laptopWindowSize() {
    const QRect available(0, 0, 1366, 720);
    return ScreenFit::fittedGeometry(available, ScreenFit::kFrameEstimate, available, true).size();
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

namespace {
// How the clock moves of the page being built go: which moment is wanted,
// how many moves it made so far and which one was its last when built as asked.
struct ClockPlan {
    TransitionMoment moment = TransitionMoment::asBuilt;
    int moves = 0;
    int lastMove = -1;
};

ClockPlan& clockPlan() {
    static ClockPlan plan;
    return plan;
}

// Long enough for any transition of the design to end.
constexpr int kSettleMs = 3000;
} // namespace

void buildPagesAt(TransitionMoment moment) {
    ClockPlan& plan = clockPlan();
    if (plan.moment == TransitionMoment::asBuilt)
        plan.lastMove = plan.moves - 1;
    plan.moment = moment;
    plan.moves = 0;
}

std::function<void(int ms)> holdAnimationClock(QWidget& page) {
    auto* driver = new test::ManualAnimationDriver;
    driver->setParent(&page);
    return [clock = QPointer<test::ManualAnimationDriver>(driver)](int ms) {
        ClockPlan& plan = clockPlan();
        const bool last = plan.moves++ == plan.lastMove;
        if (last && plan.moment == TransitionMoment::start)
            ms = 0;
        else if (last && plan.moment == TransitionMoment::end)
            ms += kSettleMs;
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
