#include "foundation/posted_call.h"

#include "support/test_support.h"

#include <QCoreApplication>
#include <QObject>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

using namespace kavro;

namespace {

// Notes the thread its one live copy is destroyed on; moved-from copies note nothing.
class DeathWitness {
public:
    explicit DeathWitness(std::shared_ptr<std::atomic<QThread*>> diedOn)
        : m_diedOn(std::move(diedOn)) {}
    DeathWitness(DeathWitness&& other) noexcept
        : m_diedOn(std::move(other.m_diedOn)) {}
    DeathWitness(const DeathWitness&) = delete;
    ~DeathWitness() {
        if (m_diedOn)
            m_diedOn->store(QThread::currentThread());
    }

private:
    std::shared_ptr<std::atomic<QThread*>> m_diedOn;
};

struct Ran {
    std::atomic<QThread*> on{nullptr};
    std::atomic<bool> witnessAliveDuringCall{false};
};

TEST(PostedCall, RunsFromTheReceiversEventLoopAndLetsItsCapturesGoThere) {
    // Same thread: never inside postTo itself.
    {
        QObject receiver;
        auto diedOn = std::make_shared<std::atomic<QThread*>>(nullptr);
        bool ran = false;
        postTo(&receiver, [&ran, witness = DeathWitness(diedOn)] { ran = true; });
        EXPECT_FALSE(ran);
        test::waitUntil([&] { return ran; });
        EXPECT_EQ(diedOn->load(), QThread::currentThread());
    }
    // Another thread: run and destroyed on the receiver's thread, the captures
    // alive while the call runs.
    QThread thread;
    thread.start();
    auto receiver = std::make_unique<QObject>();
    receiver->moveToThread(&thread);
    auto diedOn = std::make_shared<std::atomic<QThread*>>(nullptr);
    Ran ran;
    postTo(receiver.get(), [&ran, diedOn, witness = DeathWitness(diedOn)] {
        ran.witnessAliveDuringCall = diedOn->load() == nullptr;
        ran.on = QThread::currentThread();
    });
    test::waitUntil([&] { return diedOn->load() != nullptr; });
    EXPECT_EQ(ran.on.load(), &thread);
    EXPECT_TRUE(ran.witnessAliveDuringCall.load());
    EXPECT_EQ(diedOn->load(), &thread);
    // Deleted on its own thread, after every call posted to it.
    QObject* raw = receiver.release();
    postTo(raw, [raw] { delete raw; });
    thread.quit();
    thread.wait();
}

TEST(PostedCall, IsDroppedUnrunButReleasedWhenTheReceiverGoesFirst) {
    auto receiver = std::make_unique<QObject>();
    auto diedOn = std::make_shared<std::atomic<QThread*>>(nullptr);
    bool ran = false;
    postTo(receiver.get(), [&ran, witness = DeathWitness(diedOn)] { ran = true; });
    receiver.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
    EXPECT_EQ(diedOn->load(), QThread::currentThread());
}

// Under the thread sanitizer this is the check that each hand-over and each
// release of a posted call is ordered: the captures are written on the
// poster, moved from on the receiver, and Qt may free what is left on either.
TEST(PostedCall, CallsPostedFromAnotherThreadArriveWholeAndInOrder) {
    constexpr int kCalls = 2000;
    QObject receiver;
    std::vector<int> arrived;
    std::thread poster([&receiver, &arrived] {
        for (int i = 0; i < kCalls; ++i) {
            postTo(&receiver, [&arrived, payload = std::make_unique<std::vector<int>>(8, i)]() mutable {
                const auto taken = std::move(payload);
                arrived.push_back(taken->front());
            });
        }
    });
    poster.join();
    test::waitUntil([&] { return arrived.size() == kCalls; });
    for (int i = 0; i < kCalls; ++i)
        ASSERT_EQ(arrived[static_cast<size_t>(i)], i);
}

} // namespace
