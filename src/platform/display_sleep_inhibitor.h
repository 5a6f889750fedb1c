#pragma once

// Keeps the display awake while something long runs (a model download): the
// desktop's screensaver and display power-saving stay off for as long as an
// assertion lives.
//
//   auto assertion = inhibitor.preventDisplaySleep(QStringLiteral("Kavro is downloading ..."));
//   ...                       // the display stays on
//   assertion.reset();        // released; the desktop may sleep again
//
// Holding an assertion never fails loudly: where the desktop offers no way to
// inhibit sleep, the assertion is simply without effect (the implementation
// logs why). Created, held and released on the thread of the inhibitor; no
// call waits for the desktop.

#include <QString>

#include <memory>

namespace kavro {

// Releasing is destroying: the desktop is told when the object goes.
class DisplaySleepAssertion {
public:
    virtual ~DisplaySleepAssertion() = default;
};

class DisplaySleepInhibitor {
public:
    virtual ~DisplaySleepInhibitor() = default;
    // `reason` is what the desktop shows the user about the inhibition.
    [[nodiscard]] virtual std::unique_ptr<DisplaySleepAssertion>
    preventDisplaySleep(const QString& reason) = 0;
};

} // namespace kavro
