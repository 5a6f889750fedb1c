#pragma once

// A DisplaySleepInhibitor for tests: counts the assertions alive and records
// every reason it was given.

#include "platform/display_sleep_inhibitor.h"

#include <QStringList>

#include <memory>

namespace kavro {

class FakeDisplaySleepInhibitor final : public DisplaySleepInhibitor {
public:
    FakeDisplaySleepInhibitor();
    ~FakeDisplaySleepInhibitor() override;

    [[nodiscard]] std::unique_ptr<DisplaySleepAssertion> preventDisplaySleep(const QString& reason) override;

    // Assertions created and not yet released.
    [[nodiscard]] int activeAssertions() const;
    // Every reason given, in order.
    [[nodiscard]] QStringList reasons() const;

    // What the inhibitor and its assertions share.
    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace kavro
