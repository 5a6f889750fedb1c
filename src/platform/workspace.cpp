#include "platform/workspace.h"

namespace kavro::platform {

Workspace::Workspace(QObject* parent)
    : QObject(parent) {
    // Backends emit from their own threads; queued delivery needs the types.
    qRegisterMetaType<RunningApplication>();
    qRegisterMetaType<OptionalApplication>();
}

Workspace::~Workspace() = default;

} // namespace kavro::platform
