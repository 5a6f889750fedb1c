#include "platform/fake/fake_display_sleep_inhibitor.h"

namespace kavro {

// Shared with the assertions, so one released after the inhibitor is gone is harmless.
struct FakeDisplaySleepInhibitor::State {
    int active = 0;
    QStringList reasons;
};

namespace {

class FakeAssertion final : public DisplaySleepAssertion {
public:
    explicit FakeAssertion(std::shared_ptr<FakeDisplaySleepInhibitor::State> state)
        : m_state(std::move(state)) {}
    ~FakeAssertion() override;

private:
    std::shared_ptr<FakeDisplaySleepInhibitor::State> m_state;
};

} // namespace

FakeDisplaySleepInhibitor::FakeDisplaySleepInhibitor()
    : m_state(std::make_shared<State>()) {}

FakeDisplaySleepInhibitor::~FakeDisplaySleepInhibitor() = default;

std::unique_ptr<DisplaySleepAssertion> FakeDisplaySleepInhibitor::preventDisplaySleep(const QString& reason) {
    m_state->reasons.append(reason);
    ++m_state->active;
    return std::make_unique<FakeAssertion>(m_state);
}

int FakeDisplaySleepInhibitor::activeAssertions() const {
    return m_state->active;
}

QStringList FakeDisplaySleepInhibitor::reasons() const {
    return m_state->reasons;
}

namespace {
FakeAssertion::~FakeAssertion() {
    --m_state->active;
}
} // namespace

} // namespace kavro
