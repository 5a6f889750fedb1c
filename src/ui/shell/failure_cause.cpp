#include "ui/shell/failure_cause.h"

#include "chat/chat_errors.h"
#include "foundation/failure_cases.h"
#include "foundation/kavro_error.h"
#include "foundation/view_appropriate_error.h"
#include "llm/hosted_chat_client.h"
#include "llm/llm_errors.h"
#include "llm/network_error.h"
#include "llm/server_process_handler.h"
#include "llm/sllama_client.h"
#include "summarization/summarization_errors.h"
#include "ui/shell/shell_texts.h"

#include <QCoreApplication>
#include <QNetworkReply>

#include <cerrno>

namespace kavro {

namespace {

QString line(const char* text) {
    return QCoreApplication::translate("FailureCause", text);
}

// The causes a line is known for, each found by one rule.
enum class Cause { unknown, keyRefused, unreachable, tooSlow, cutOff, serverFailed, emptyAnswer };

struct KnownCause {
    Cause cause = Cause::unknown;
    int status = 0; // the 5xx status of serverFailed
};

KnownCause serverStatus(int status) {
    if (status < 500 || status > 599)
        return {};
    return {Cause::serverFailed, status};
}

KnownCause knownCause(const std::exception_ptr& error) {
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const HostedAPIError& refusal) {
        if (refusal.code() == 401 || refusal.code() == 403)
            return {Cause::keyRefused};
        return serverStatus(refusal.code());
    } catch (const sllama::SLlamaClientError& refusal) {
        return serverStatus(refusal.httpStatus());
    } catch (const NetworkError& failure) {
        // The request reached the server and no answer came in time: a slow server, not one out of reach.
        if (failure.code() == QNetworkReply::TimeoutError && failure.reachedServer())
            return {Cause::tooSlow};
        // The server answered, then the transfer broke: not a server out of reach.
        if (failure.afterReplyBegan())
            return {Cause::cutOff};
        switch (failure.code()) {
        case QNetworkReply::ConnectionRefusedError:
        case QNetworkReply::RemoteHostClosedError:
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::TimeoutError:
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError:
        case QNetworkReply::UnknownNetworkError:
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyTimeoutError:
            return {Cause::unreachable};
        default:
            break;
        }
    } catch (const ServerStartError&) {
        return {Cause::unreachable};
    } catch (const ProcessLaunchError&) {
        return {Cause::unreachable};
    } catch (const CSError& failure) {
        if (failure.errorCase() == CSErrorCase::rawConversionFailed)
            return {Cause::emptyAnswer};
    } catch (const SCError& failure) {
        if (failure.errorCase() == SCErrorCase::emptyAnswer)
            return {Cause::emptyAnswer};
    } catch (...) {
    }
    return {};
}

} // namespace

QString modelFailureCause(const std::exception_ptr& error) {
    const KnownCause known = knownCause(error);
    switch (known.cause) {
    case Cause::keyRefused:
        return line(ShellTexts::causeKeyRefused);
    case Cause::unreachable:
        return line(ShellTexts::causeUnreachable);
    case Cause::tooSlow:
        return line(ShellTexts::causeTooSlow);
    case Cause::cutOff:
        return line(ShellTexts::causeCutOff);
    case Cause::serverFailed:
        return line(ShellTexts::causeServerFailed).arg(known.status);
    case Cause::emptyAnswer:
        return line(ShellTexts::causeEmptyAnswer);
    case Cause::unknown:
        break;
    }
    return {};
}

bool modelSettingsCanMend(const std::exception_ptr& error) {
    if (failureIs<ModelUnavailableError>(error) ||
        failureHasCase<SummaryError>(error, SummaryErrorCase::summaryEmpty))
        return true;
    const Cause cause = knownCause(error).cause;
    return cause == Cause::keyRefused || cause == Cause::unreachable || cause == Cause::emptyAnswer;
}

QString summaryFailureCause(const std::exception_ptr& error) {
    if (failureIs<ModelUnavailableError>(error))
        return errorText(error);
    if (failureHasCase<SummaryError>(error, SummaryErrorCase::summaryEmpty))
        return line(ShellTexts::causeEmptyAnswer);
    // The text to summarise is read again from the entry's file: for an entry
    // kept without a summary, a meeting, that is its transcript.
    if (failureMatches<FileSystemError>(error, [](const FileSystemError& e) { return e.code() == ENOENT; }))
        return line(ShellTexts::causeTranscriptMissing);
    return modelFailureCause(error);
}

QString chatFailureMessage(const std::exception_ptr& error) {
    // No model could answer: what is missing and where to set it.
    if (failureIs<ModelUnavailableError>(error))
        return errorText(error);
    const QString cause = modelFailureCause(error);
    if (!cause.isEmpty())
        return cause;
    return ViewAppropriateError(ViewAppropriateError::Kind::chatGenerationFailed, error).errorDescription();
}

} // namespace kavro
