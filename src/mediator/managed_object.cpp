#include "mediator/managed_object.h"

#include "foundation/log.h"
#include "mediator/mediator_texts.h"

#include <QMetaObject>

namespace kavro {

ManagedObject::~ManagedObject() = default;

void ManagedObject::setMediator(Mediator* mediator) {
    m_mediator = mediator;
    const QString typeName = mediator != nullptr ? QString::fromLatin1(mediator->metaObject()->className())
                                                 : QStringLiteral("nil");
    KLOG(MediatorTexts::kDefaultLevel,
         MediatorTexts::setMediator + managedID() + QLatin1Char(' ') + typeName);
}

} // namespace kavro
