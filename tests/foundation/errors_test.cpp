#include "backend/backend_errors.h"
#include "chat/chat_errors.h"
#include "context/context_errors.h"
#include "foundation/failure_cases.h"
#include "foundation/log.h"
#include "foundation/utilities.h"
#include "foundation/view_appropriate_error.h"
#include "llm/llm_errors.h"
#include "meetings/meetings_errors.h"
#include "storage/storage_errors.h"
#include "summarization/summarization_errors.h"
#include "ui/dashboard/dashboard_errors.h"

#include <gtest/gtest.h>

#include <system_error>

using namespace kavro;

namespace {

struct CodeCase {
    std::exception_ptr error;
    int prefix;
    int code;
};

TEST(ErrorCodes, EveryComponentCarriesItsPrefixAndCasePosition) {
    const std::vector<CodeCase> cases{
        {std::make_exception_ptr(YSError(YSErrorCase::invalidURLComponents)), 100, 0},
        {std::make_exception_ptr(YSError(YSErrorCase::unableToParseXML)), 100, 8},
        {std::make_exception_ptr(CSError(CSErrorCase::processingStopped)), 110, 1},
        {std::make_exception_ptr(DEError(DEErrorCase::invalidDomain)), 120, 2},
        {std::make_exception_ptr(WMError(WMErrorCase::unsupportedURLSource, "Mail")), 130, 1},
        {std::make_exception_ptr(WMError(WMErrorCase::alreadyRunning)), 130, 5},
        {std::make_exception_ptr(VDBError(VDBErrorCase::noCollection)), 140, 0},
        {std::make_exception_ptr(LLMError(LLMErrorCase::processingStopped)), 150, 0},
        {std::make_exception_ptr(SPHError(SPHErrorCase::unableToResumeProcess)), 160, 3},
        {std::make_exception_ptr(CDError(CDErrorCase::noYouTubeVideoID)), 170, 2},
        {std::make_exception_ptr(TodayViewError(TodayViewErrorCase::invalidURL)), 190, 0},
        {std::make_exception_ptr(SCError(SCErrorCase::noSupportDirectory)), 210, 2},
        {std::make_exception_ptr(AuthenticationError(AuthenticationErrorCase::noURL)), 220, 4},
        {std::make_exception_ptr(WhisperError(WhisperErrorCase::couldNotRunModel)), 230, 1},
        {std::make_exception_ptr(OpenAIError(OpenAIErrorCase::couldNotBuildOpenAIChat)), 240, 0},
        {std::make_exception_ptr(LlamaError(LlamaErrorCase::noModelDownloaded)), 250, 0},
        {std::make_exception_ptr(SummaryError(SummaryErrorCase::summaryEmpty)), 260, 0},
        {std::make_exception_ptr(KavroAIError(KavroAIErrorCase::couldNotBuildOpenAIChat)), 270, 0},
        {std::make_exception_ptr(ASRError(ASRErrorCase::timedOut)), 280, 2},
    };
    for (const auto& c : cases) {
        try {
            std::rethrow_exception(c.error);
        } catch (const KavroError& error) {
            EXPECT_EQ(error.errorPrefix(), c.prefix) << error.what();
            EXPECT_EQ(error.errorCode(), c.code) << error.what();
        }
    }
}

TEST(ErrorCodes, PayloadsDoNotChangeTheCode) {
    const WMError a(WMErrorCase::appleScriptReturnedError, "script error -1728");
    const WMError b(WMErrorCase::appleScriptReturnedError);
    EXPECT_EQ(a.errorCode(), b.errorCode());
    EXPECT_EQ(a.detail(), "script error -1728");
}

struct SentenceCase {
    ViewAppropriateError::Kind kind;
    std::exception_ptr error;
    QString sentence;
};

TEST(ErrorInspection, ACaseMatchesOnlyItsOwnTypeAndCase) {
    const std::exception_ptr noCollection = std::make_exception_ptr(VDBError(VDBErrorCase::noCollection));
    EXPECT_TRUE(failureHasCase<VDBError>(noCollection, VDBErrorCase::noCollection));
    EXPECT_TRUE(failureIs<KavroError>(noCollection)) << "a base type matches too";
    // The same case position in another component's enumeration is another error.
    const std::exception_ptr stopped = std::make_exception_ptr(LLMError(LLMErrorCase::processingStopped));
    EXPECT_FALSE(failureHasCase<VDBError>(stopped, VDBErrorCase::noCollection));
    EXPECT_FALSE(failureHasCase<CSError>(std::make_exception_ptr(CSError(CSErrorCase::rawConversionFailed)),
                                         CSErrorCase::processingStopped));
    EXPECT_FALSE(failureHasCase<VDBError>(std::make_exception_ptr(42), VDBErrorCase::noCollection));
    EXPECT_FALSE(failureHasCase<VDBError>(nullptr, VDBErrorCase::noCollection));
    EXPECT_FALSE(failureIs<VDBError>(nullptr));
}

TEST(ErrorInspection, TheTextIsTheErrorsOwnSentence) {
    const std::pair<std::exception_ptr, QString> cases[] = {
        {std::make_exception_ptr(Error(QStringLiteral("Die Datei fehlt: ä"))),
         QStringLiteral("Die Datei fehlt: ä")},
        {std::make_exception_ptr(VDBError(VDBErrorCase::noCollection, QStringLiteral("A1"))),
         QStringLiteral("Error 140-0: A1")},
        {std::make_exception_ptr(std::runtime_error("disk full")), QStringLiteral("disk full")},
        {std::make_exception_ptr(42), QStringLiteral("Unknown error")},
        {nullptr, QStringLiteral("(no error)")},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(errorText(error), text);
}

TEST(ViewAppropriateError, SentencesAndInternalCodes) {
    using K = ViewAppropriateError::Kind;
    const auto stopped = std::make_exception_ptr(LLMError(LLMErrorCase::processingStopped));
    const std::vector<SentenceCase> cases{
        {K::twoFactorAuthFailed, stopped, "There was an error retrieving the 2FA code for this page."},
        {K::summaryGenerationFailed, stopped, "There was an error summarizing this page."},
        {K::chatGenerationFailed, stopped,
         "There was an error chatting with Kavro. Please try again. (150-0)"},
        {K::deletionFailed, std::make_exception_ptr(VDBError(VDBErrorCase::noCollection)),
         "There was an error deleting your summary. Please try again. (140-0)"},
        {K::fileImportingFailed, std::make_exception_ptr(CDError(CDErrorCase::pdfStringExtractionFailed)),
         "There was an error gathering your file. Please try again. (170-1)"},
        {K::saveError, stopped, "An error occurred while saving your data. Please try again, (150-0)"},
        {K::invalidLink, stopped, "The link provided was invalid"},
        {K::signInFailed, std::make_exception_ptr(AuthenticationError(AuthenticationErrorCase::noURL)),
         "OAuth Sign In Failed. (220-4)"},
        {K::meetingsFailed, stopped, "There was an error while creating your meeting notes"},
        // Neither a KavroError nor a platform error: 500-0.
        {K::chatGenerationFailed, std::make_exception_ptr(std::runtime_error("boom")),
         "There was an error chatting with Kavro. Please try again. (500-0)"},
        {K::chatGenerationFailed, std::make_exception_ptr(42),
         "There was an error chatting with Kavro. Please try again. (500-0)"},
        {K::saveError, nullptr, "An error occurred while saving your data. Please try again, (500-0)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ViewAppropriateError(c.kind, c.error).errorDescription(), c.sentence);
}

TEST(ViewAppropriateError, PlatformErrorsGive600AndAreLogged) {
    using K = ViewAppropriateError::Kind;
    LogCapture capture;

    const auto fileError = std::make_exception_ptr(FileSystemError("no such file", 4));
    EXPECT_EQ(ViewAppropriateError(K::deletionFailed, fileError).errorDescription(),
              "There was an error deleting your summary. Please try again. (600-4)");
    EXPECT_EQ(capture.countStartingWith("Received unknown error:", 1), 1);

    const auto systemError =
        std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::io_error)));
    EXPECT_EQ(ViewAppropriateError(K::saveError, systemError).generateInternalErrorCode(),
              std::make_pair(600, static_cast<int>(std::errc::io_error)));

    // Errors outside the KavroError interface with a case code of their own.
    const auto asError = std::make_exception_ptr(ASError(ASErrorCase::supportDirectoryDoesNotExist));
    EXPECT_EQ(ViewAppropriateError(K::saveError, asError).generateInternalErrorCode(),
              std::make_pair(600, 0));

    // Uncoded sentences never compute a code, so they log nothing.
    capture.clear();
    (void)ViewAppropriateError(K::summaryGenerationFailed, fileError).errorDescription();
    EXPECT_TRUE(capture.records().empty());
}

TEST(ViewAppropriateError, EqualityComparesSentencesOnly) {
    using K = ViewAppropriateError::Kind;
    const ViewAppropriateError a(K::twoFactorAuthFailed, std::make_exception_ptr(std::runtime_error("a")));
    const ViewAppropriateError b(K::twoFactorAuthFailed,
                                 std::make_exception_ptr(LLMError(LLMErrorCase::processingStopped)));
    EXPECT_TRUE(a == b);

    const ViewAppropriateError c(K::chatGenerationFailed,
                                 std::make_exception_ptr(LLMError(LLMErrorCase::processingStopped)));
    const ViewAppropriateError d(K::chatGenerationFailed,
                                 std::make_exception_ptr(VDBError(VDBErrorCase::noCollection)));
    EXPECT_FALSE(c == d);
    EXPECT_FALSE(a == c);
}

} // namespace
