#include "platform/fake/fake_permission_host.h"

namespace kavro {

bool FakePermissionHost::isGranted(Permission permission) {
    std::lock_guard lock(m_mutex);
    m_checked << permission;
    if (failing)
        throw std::runtime_error("the permission host is gone");
    const auto found = granted.find(permission);
    return found != granted.end() && found->second;
}

bool FakePermissionHost::ask(Permission permission) {
    {
        std::lock_guard lock(m_mutex);
        m_asked << permission;
    }
    if (onAsk)
        onAsk(permission);
    if (failing)
        throw std::runtime_error("the permission host is gone");
    bool answer = false;
    {
        std::lock_guard lock(m_mutex);
        const auto onAskAnswer = grantedOnAsk.find(permission);
        if (onAskAnswer != grantedOnAsk.end()) {
            answer = onAskAnswer->second;
            granted[permission] = answer;
            return answer;
        }
        const auto found = granted.find(permission);
        answer = found != granted.end() && found->second;
    }
    return answer;
}

bool FakePermissionHost::openSettings(Permission permission) {
    std::lock_guard lock(m_mutex);
    if (!settingsKnown)
        return false;
    m_settingsOpened << permission;
    return true;
}

PermissionObstacle FakePermissionHost::obstacle(Permission permission) {
    std::lock_guard lock(m_mutex);
    if (failing)
        throw std::runtime_error("the permission host is gone");
    const auto found = obstacles.find(permission);
    return found != obstacles.end() ? found->second : PermissionObstacle::none;
}

QList<Permission> FakePermissionHost::asked() const {
    std::lock_guard lock(m_mutex);
    return m_asked;
}

QList<Permission> FakePermissionHost::checked() const {
    std::lock_guard lock(m_mutex);
    return m_checked;
}

QList<Permission> FakePermissionHost::settingsOpened() const {
    std::lock_guard lock(m_mutex);
    return m_settingsOpened;
}

} // namespace kavro
