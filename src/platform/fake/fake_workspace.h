#pragma once

// A workspace driven by the test: launch, activate and quit applications, put
// the displays to sleep. Signals are emitted on the calling thread, in the
// order a desktop announces them.

#include "platform/workspace.h"

#include <mutex>

namespace kavro::platform {

class FakeWorkspace final : public Workspace {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FakeWorkspace)

public:
    explicit FakeWorkspace(QObject* parent = nullptr);
    ~FakeWorkspace() override;

    [[nodiscard]] OptionalApplication frontmostApplication() const override;
    [[nodiscard]] QList<RunningApplication> runningApplications() const override;

    // Appends the application and announces the new list.
    void launch(const RunningApplication& application);
    // Deactivates the frontmost application (if another), makes `application`
    // frontmost (launching it first when it is not running) and activates it.
    void activate(const RunningApplication& application);
    // Removes the application (and clears the front if it was there), then
    // announces its termination and the new list.
    void terminate(ProcessIdentifier pid);
    // Changes the frontmost application without any announcement.
    void setFrontmostApplication(const OptionalApplication& application);
    // Announces that another window of the frontmost application came to the front.
    void changeFrontWindow();
    // Announces a window of `pid` in front before the application is known:
    // no application is frontmost until activate() names it.
    void announceFrontApplication(ProcessIdentifier pid);
    void sleepScreens();
    void wakeScreens();

private:
    mutable std::mutex m_mutex;
    QList<RunningApplication> m_running;
    OptionalApplication m_frontmost;
    bool m_frontAnnounced = false; // by announceFrontApplication, until activate()
};

} // namespace kavro::platform
