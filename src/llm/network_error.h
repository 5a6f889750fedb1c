#pragma once

// A transfer that failed below HTTP: refused connection, time-out, a host not
// found, a connection closed mid-reply. Passed on unchanged by the model
// clients; its code is Qt's QNetworkReply::NetworkError.

#include "foundation/kavro_error.h"

namespace kavro {

class NetworkError final : public Error {
public:
    NetworkError(QString message, int networkErrorCode)
        : Error(std::move(message))
        , m_code(networkErrorCode) {}

    [[nodiscard]] QString domain() const override { return QStringLiteral("QNetworkReply"); }
    [[nodiscard]] int code() const override { return m_code; }

private:
    int m_code;
};

} // namespace kavro
