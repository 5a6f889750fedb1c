#include "ui/design/async_button.h"

#include "foundation/log.h"

#include "support/test_support.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace kavro {
namespace {

using namespace std::chrono_literals;

// Holds actions until the test opens it.
class Gate final : public QObject {
    Q_OBJECT

public:
    void open() { emit opened(); }

signals:
    void opened();
};

struct Runs {
    int started = 0;
    int finished = 0;
};

QCoro::Task<void> waitAtGate(QPointer<Gate> gate, std::shared_ptr<Runs> runs) {
    ++runs->started;
    if (gate)
        co_await qCoro(gate.data(), &Gate::opened);
    ++runs->finished;
}

TEST(AsyncButton, EachPressStartsOneRunAndTheButtonNeverWaits) {
    Gate gate;
    auto runs = std::make_shared<Runs>();
    QWidget window;
    auto* button = new AsyncButton(
        PlainButtonStyle(), QStringLiteral("Save"),
        [gate = QPointer(&gate), runs] { return waitAtGate(gate, runs); }, &window);
    button->resize(80, 30);
    window.show();

    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseClick(button, Qt::LeftButton);
    // Both runs under way side by side; the button unchanged and still enabled.
    EXPECT_EQ(runs->started, 2);
    EXPECT_EQ(runs->finished, 0);
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("Save"));

    gate.open();
    test::waitUntil([&] { return runs->finished == 2; });
}

TEST(AsyncButton, RunsOutliveTheButton) {
    Gate gate;
    auto runs = std::make_shared<Runs>();
    auto button =
        std::make_unique<AsyncButton>(PlainButtonStyle(), QStringLiteral("Send"),
                                      [gate = QPointer(&gate), runs] { return waitAtGate(gate, runs); });
    button->run();
    button.reset();
    EXPECT_EQ(runs->finished, 0);
    gate.open();
    test::waitUntil([&] { return runs->finished == 1; });
}

QCoro::Task<void> failAfterGate(QPointer<Gate> gate) {
    if (gate)
        co_await qCoro(gate.data(), &Gate::opened);
    throw std::runtime_error("disk full");
}

TEST(AsyncButton, AFailedRunIsLogged) {
    LogCapture log;
    Gate gate;
    AsyncButton button(PlainButtonStyle(), QStringLiteral("Save"),
                       [gate = QPointer(&gate)] { return failAfterGate(gate); });
    button.run();
    gate.open();
    test::waitUntil([&] { return log.countStartingWith(QStringLiteral("Button action failed:")) > 0; });
    EXPECT_EQ(log.countStartingWith(QStringLiteral("Button action failed: "), 1), 1);
    EXPECT_TRUE(log.messages().join('\n').contains(QStringLiteral("disk full")));
    EXPECT_STREQ(kDetachedActionFailedLog, "Button action failed:");
}

} // namespace
} // namespace kavro

#include "async_button_test.moc"
