#include "context/app_observer.h"

namespace kavro {

AppObserver::AppObserver(platform::Workspace& workspace, QObject* parent)
    : QObject(parent)
    , m_workspace(workspace) {
    connect(&m_workspace, &platform::Workspace::runningApplicationsChanged, this, &AppObserver::refresh);
    refresh();
}

AppObserver::~AppObserver() = default;

QList<platform::RunningApplication> AppObserver::runningApplications() const {
    const std::lock_guard lock(m_mutex);
    return m_runningApplications;
}

std::optional<platform::ProcessIdentifier>
AppObserver::processIdentifier(const QString& bundleIdentifier) const {
    const std::lock_guard lock(m_mutex);
    for (const auto& application : m_runningApplications) {
        if (application.bundleIdentifier == bundleIdentifier)
            return application.processIdentifier;
    }
    return std::nullopt;
}

void AppObserver::refresh() {
    // The whole list is taken anew: afterwards it holds the workspace's
    // applications in the workspace's order, whatever changed.
    auto current = m_workspace.runningApplications();
    const std::lock_guard lock(m_mutex);
    m_runningApplications = std::move(current);
}

} // namespace kavro
