#include "platform/fake/fake_workspace.h"

namespace kavro::platform {

FakeWorkspace::FakeWorkspace(QObject* parent)
    : Workspace(parent) {}

FakeWorkspace::~FakeWorkspace() = default;

OptionalApplication FakeWorkspace::frontmostApplication() const {
    const std::lock_guard lock(m_mutex);
    return m_frontAnnounced ? std::nullopt : m_frontmost;
}

QList<RunningApplication> FakeWorkspace::runningApplications() const {
    const std::lock_guard lock(m_mutex);
    return m_running;
}

void FakeWorkspace::launch(const RunningApplication& application) {
    {
        const std::lock_guard lock(m_mutex);
        m_running.append(application);
    }
    emit runningApplicationsChanged();
}

void FakeWorkspace::activate(const RunningApplication& application) {
    bool running = false;
    OptionalApplication previous;
    {
        const std::lock_guard lock(m_mutex);
        running = m_running.contains(application);
        previous = m_frontmost;
    }
    if (!running)
        launch(application);
    if (previous.has_value() && previous != application)
        emit applicationDeactivated(previous);
    {
        const std::lock_guard lock(m_mutex);
        m_frontmost = application;
        m_frontAnnounced = false;
    }
    countFrontChange();
    emit applicationActivated(application);
}

void FakeWorkspace::terminate(ProcessIdentifier pid) {
    OptionalApplication terminated;
    {
        const std::lock_guard lock(m_mutex);
        for (qsizetype i = 0; i < m_running.size(); ++i) {
            if (m_running[i].processIdentifier == pid) {
                terminated = m_running.takeAt(i);
                break;
            }
        }
        if (m_frontmost.has_value() && m_frontmost->processIdentifier == pid)
            m_frontmost.reset();
    }
    if (!terminated.has_value())
        return;
    emit applicationTerminated(*terminated);
    emit runningApplicationsChanged();
}

void FakeWorkspace::setFrontmostApplication(const OptionalApplication& application) {
    const std::lock_guard lock(m_mutex);
    m_frontmost = application;
}

void FakeWorkspace::changeFrontWindow() {
    countFrontChange();
    emit frontWindowChanged();
}

void FakeWorkspace::announceFrontApplication(ProcessIdentifier pid) {
    {
        const std::lock_guard lock(m_mutex);
        m_frontAnnounced = true;
    }
    countFrontChange();
    emit frontApplicationAnnounced(pid);
}

void FakeWorkspace::sleepScreens() {
    emit screensDidSleep();
}

void FakeWorkspace::wakeScreens() {
    emit screensDidWake();
}

} // namespace kavro::platform
