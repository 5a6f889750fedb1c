#include "mediator/managed_object.h"

#include "foundation/log.h"
#include "mediator/mediator_log.h"

#include <QMetaObject>

namespace kavro {

ManagedObject::~ManagedObject() = default;

void ManagedObject::setMediator(Mediator* mediator) {
    m_mediator = mediator;
    const QString typeName = mediator != nullptr ? QString::fromLatin1(mediator->metaObject()->className())
                                                 : QStringLiteral("nil");
    KLOG(MediatorLog::kDefaultLevel, MediatorLog::setMediator + managedID() + QLatin1Char(' ') + typeName);
}

} // namespace kavro
