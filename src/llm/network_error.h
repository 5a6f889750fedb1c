#pragma once

// A transfer that failed below HTTP: refused connection, time-out, a host not
// found, a connection closed mid-reply. Passed on unchanged by the model
// clients; its code is Qt's QNetworkReply::NetworkError. A failure after the
// server had begun its reply (a 2xx status had come) cut the answer off: the
// server was reached, so the user hears that rather than "unreachable".

#include "foundation/kavro_error.h"

namespace kavro {

class NetworkError final : public Error {
public:
    NetworkError(QString message, int networkErrorCode, bool afterReplyBegan = false)
        : Error(std::move(message))
        , m_code(networkErrorCode)
        , m_afterReplyBegan(afterReplyBegan) {}

    [[nodiscard]] QString domain() const override { return QStringLiteral("QNetworkReply"); }
    [[nodiscard]] int code() const override { return m_code; }
    // Whether the server had begun its reply when the transfer failed.
    [[nodiscard]] bool afterReplyBegan() const { return m_afterReplyBegan; }

private:
    int m_code;
    bool m_afterReplyBegan;
};

} // namespace kavro
