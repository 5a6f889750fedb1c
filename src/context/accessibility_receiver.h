#pragma once

// Who receives the text of each screen scan (the classification engine).

#include <QString>

namespace kavro {

class AccessibilityReceiver {
public:
    virtual ~AccessibilityReceiver() = default;

    // The text of one completed scan, possibly empty. Called on the
    // accessibility client's scan thread, never the UI thread: return quickly
    // and hand the work on (to your own thread or task).
    virtual void processScreenContent(QString text) = 0;
};

} // namespace kavro
