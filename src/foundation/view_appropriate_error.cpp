#include "foundation/view_appropriate_error.h"

#include "foundation/log.h"

#include <system_error>

namespace kavro {

namespace {

constexpr int kUnknownPlatformErrorPrefix = 600;
constexpr int kUnknownErrorPrefix = 500;

QString withCode(const char* sentence, const ViewAppropriateError& error) {
    const auto [prefix, code] = error.generateInternalErrorCode();
    return QString::fromUtf8(sentence) + QStringLiteral("%1-%2)").arg(prefix).arg(code);
}

} // namespace

ViewAppropriateError::ViewAppropriateError(Kind kind, std::exception_ptr error)
    : Error(QStringLiteral("ViewAppropriateError %1").arg(static_cast<int>(kind)))
    , m_kind(kind)
    , m_error(std::move(error)) {}

std::pair<int, int> ViewAppropriateError::generateInternalErrorCode() const {
    if (!m_error)
        return {kUnknownErrorPrefix, 0};
    try {
        std::rethrow_exception(m_error);
    } catch (const KavroError& error) {
        return {error.errorPrefix(), error.errorCode()};
    } catch (const Error& error) {
        KLOG(LogLevel::kFailure, "Received unknown error:", error.message(),
             error.domain() + QStringLiteral(" ") + QString::number(error.code()));
        return {kUnknownPlatformErrorPrefix, error.code()};
    } catch (const std::system_error& error) {
        KLOG(LogLevel::kFailure, "Received unknown error:", QString::fromStdString(error.code().message()),
             QString::fromLocal8Bit(error.what()));
        return {kUnknownPlatformErrorPrefix, error.code().value()};
    } catch (...) {
        return {kUnknownErrorPrefix, 0};
    }
}

QString ViewAppropriateError::errorDescription() const {
    switch (m_kind) {
    case Kind::twoFactorAuthFailed:
        return QStringLiteral("There was an error retrieving the 2FA code for this page.");
    case Kind::summaryGenerationFailed:
        return QStringLiteral("There was an error summarizing this page.");
    case Kind::chatGenerationFailed:
        return withCode("There was an error chatting with Kavro. Please try again. (", *this);
    case Kind::deletionFailed:
        return withCode("There was an error deleting your summary. Please try again. (", *this);
    case Kind::fileImportingFailed:
        return withCode("There was an error gathering your file. Please try again. (", *this);
    case Kind::saveError:
        return withCode("An error occurred while saving your data. Please try again, (", *this);
    case Kind::invalidLink:
        return QStringLiteral("The link provided was invalid");
    case Kind::signInFailed:
        return withCode("OAuth Sign In Failed. (", *this);
    case Kind::meetingsFailed:
        return QStringLiteral("There was an error while creating your meeting notes");
    }
    return {};
}

bool operator==(const ViewAppropriateError& lhs, const ViewAppropriateError& rhs) {
    return lhs.errorDescription() == rhs.errorDescription();
}

} // namespace kavro
