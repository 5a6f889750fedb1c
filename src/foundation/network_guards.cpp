#include "foundation/network_guards.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

namespace kavro {

void ManagerDeleter::operator()(QNetworkAccessManager* manager) const {
    manager->deleteLater();
}

void ReplyDeleter::operator()(QNetworkReply* reply) const {
    QObject::disconnect(reply, nullptr, reply, nullptr);
    if (!reply->isFinished())
        reply->abort();
    reply->deleteLater();
}

} // namespace kavro
