#include "foundation/kavro_error.h"

#include <typeinfo>

namespace kavro {

Error::Error(QString message)
    : m_message(std::move(message))
    , m_utf8(m_message.toUtf8()) {}

Error::~Error() = default;

const char* Error::what() const noexcept {
    return m_utf8.constData();
}

QString Error::domain() const {
    return QString::fromLatin1(typeid(*this).name());
}

int Error::code() const {
    return 0;
}

FileSystemError::FileSystemError(QString message, int osErrorCode)
    : Error(std::move(message))
    , m_code(osErrorCode) {}

QString FileSystemError::domain() const {
    return QStringLiteral("FileSystemError");
}

} // namespace kavro
