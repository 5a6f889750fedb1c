#pragma once

// A PermissionHost for tests: answers from its tables and records every call.
// `onAsk` runs inside ask(), on the pool thread, before the answer is given
// (a test can look at the settings store there, or block to hold a request).

#include "platform/permission.h"

#include <QList>

#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>

namespace kavro {

class FakePermissionHost final : public PermissionHost {
public:
    [[nodiscard]] bool isGranted(Permission permission) override;
    [[nodiscard]] bool ask(Permission permission) override;
    bool openSettings(Permission permission) override;
    [[nodiscard]] PermissionObstacle obstacle(Permission permission) override;

    // Set up before the calls start.
    std::map<Permission, bool> granted;      // what isGranted() answers (absent: false)
    std::map<Permission, bool> grantedOnAsk; // what ask() answers and grants (absent: granted's answer)
    bool failing = false;                    // every call throws std::runtime_error
    bool settingsKnown = true;               // what openSettings() answers
    std::function<void(Permission)> onAsk;
    std::map<Permission, PermissionObstacle> obstacles; // what obstacle() answers (absent: none)

    // What was called, in order.
    [[nodiscard]] QList<Permission> asked() const;
    [[nodiscard]] QList<Permission> checked() const;
    [[nodiscard]] QList<Permission> settingsOpened() const;

private:
    mutable std::mutex m_mutex;
    QList<Permission> m_asked;
    QList<Permission> m_checked;
    QList<Permission> m_settingsOpened;
};

} // namespace kavro
