#pragma once

// A transfer that failed below HTTP: refused connection, time-out, a host not
// found, a connection closed mid-reply. Passed on unchanged by the model
// clients; its code is Qt's QNetworkReply::NetworkError. A failure after the
// server had begun its reply (a 2xx status had come) cut the answer off, and
// a time-out after the request reached the server is a server too slow: in
// both the server was reached, so the user hears that rather than
// "unreachable".

#include "foundation/kavro_error.h"

namespace kavro {

class NetworkError final : public Error {
public:
    NetworkError(QString message, int networkErrorCode, bool afterReplyBegan = false,
                 bool requestReachedServer = false)
        : Error(std::move(message))
        , m_code(networkErrorCode)
        , m_afterReplyBegan(afterReplyBegan)
        , m_reachedServer(requestReachedServer || afterReplyBegan) {}

    [[nodiscard]] QString domain() const override { return QStringLiteral("QNetworkReply"); }
    [[nodiscard]] int code() const override { return m_code; }
    // Whether the server had begun its reply when the transfer failed.
    [[nodiscard]] bool afterReplyBegan() const { return m_afterReplyBegan; }
    // Whether the request had reached the server (it had been sent, or a reply had begun).
    [[nodiscard]] bool reachedServer() const { return m_reachedServer; }

private:
    int m_code;
    bool m_afterReplyBegan;
    bool m_reachedServer;
};

} // namespace kavro
