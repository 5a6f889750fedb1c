#pragma once

// The running applications, kept up to date from the workspace, with lookup of
// an application's process by its identifier.
//
// Lives on the main thread (where the workspace's changes arrive); the lookups
// may be called from any thread and always see one consistent list.

#include "platform/workspace.h"

#include <QList>
#include <QObject>
#include <QString>

#include <mutex>
#include <optional>

namespace kavro {

class AppObserver final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppObserver)

public:
    // Filled from the workspace before the constructor returns.
    explicit AppObserver(platform::Workspace& workspace, QObject* parent = nullptr);
    ~AppObserver() override;

    // In the workspace's order.
    [[nodiscard]] QList<platform::RunningApplication> runningApplications() const;
    // The process of the first running application whose identifier equals
    // `bundleIdentifier` exactly; none when no such application runs.
    [[nodiscard]] std::optional<platform::ProcessIdentifier>
    processIdentifier(const QString& bundleIdentifier) const;

private:
    void refresh();

    platform::Workspace& m_workspace;
    mutable std::mutex m_mutex;
    QList<platform::RunningApplication> m_runningApplications;
};

} // namespace kavro
