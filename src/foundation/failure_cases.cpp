#include "foundation/failure_cases.h"

namespace kavro {

QString errorText(const std::exception_ptr& error) {
    if (!error)
        return QStringLiteral("(no error)");
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace kavro
