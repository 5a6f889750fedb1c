#pragma once

// Owners of the network objects a coroutine makes for one transfer. Both
// delete through the event loop, since the owner may go inside one of the
// object's own signals.
//
//   const ManagerGuard manager(new QNetworkAccessManager);
//   const ReplyGuard reply(manager->get(request));   // declared after: goes first
//
// Only declared here: the programs that hold them link Qt Network already.

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

namespace kavro {

struct ManagerDeleter {
    void operator()(QNetworkAccessManager* manager) const;
};
using ManagerGuard = std::unique_ptr<QNetworkAccessManager, ManagerDeleter>;

// Stops a transfer nobody reads any more, without calling anyone back:
// removes the connections made with the reply itself as context (the
// manager keeps its own), aborts an unfinished transfer and deletes the reply.
struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const;
};
using ReplyGuard = std::unique_ptr<QNetworkReply, ReplyDeleter>;

} // namespace kavro
