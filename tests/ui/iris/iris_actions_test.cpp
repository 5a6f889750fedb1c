// The panel's actions against the real summary engine: the offer's create
// and dismiss, the error view's retry and cancel, the loading indicator's
// cancel; what each leaves in the engine, the Iris state and the task lock,
// and that a running action cannot be started twice.

#include "foundation/log.h"
#include "iris_test_fixture.h"
#include "llm/hosted_chat_client.h"
#include "llm/model_readiness.h"
#include "llm/network_error.h"
#include "llm/sllama_client.h"
#include "summarization/summarization_errors.h"
#include "summarization/summary_handler.h"
#include "ui/iris/available_summary_view_model.h"
#include "ui/iris/error_view.h"
#include "ui/iris/error_view_model.h"
#include "ui/iris/iris_texts.h"
#include "ui/iris/iris_view_model.h"
#include "ui/iris/loading_view_model.h"
#include "ui/shell/shell_texts.h"

#include <QCoro/QCoroTimer>

#include <QLabel>
#include <QNetworkReply>

#include <system_error>

using namespace kavro;
using namespace kavro::test;
using Case = IrisViewState::Case;

namespace {

class IrisActionsTest : public IrisFixture {
protected:
    [[nodiscard]] const ViewAppropriateError* shownError() const {
        return iris.irisViewState().viewAppropriateError();
    }
};

// An error of ours with its own two codes.
class CodedError final : public KavroError {
public:
    CodedError()
        : KavroError(QStringLiteral("coded")) {}
    [[nodiscard]] int errorPrefix() const override { return 150; }
    [[nodiscard]] int errorCode() const override { return 2; }
};

} // namespace

TEST_F(IrisActionsTest, CreateStartsTheSummaryOnceWhileBusy) {
    offer();
    AvailableSummaryViewModel model(environment());
    source->hold = true; // the download waits, so the start is still running
    model.create();
    EXPECT_TRUE(model.isBusy());
    waitUntil([&] { return irisCase() == Case::generatingSummary; });
    model.create();
    model.dismiss();
    source->hold = false;
    waitUntil([&] { return !model.isBusy(); });
    EXPECT_EQ(source->downloads.size(), 1) << "a second press while busy started the work again";
    waitUntil([&] { return irisCase() == Case::finishedSummary; });
    EXPECT_EQ(mediator.taskLockHolder(), QStringLiteral("SummaryEngine"));
}

TEST_F(IrisActionsTest, HoverRevealsTheCloseButtonAndGivesUpTrailingPadding) {
    AvailableSummaryViewModel model(environment());
    EXPECT_FALSE(model.showsCloseButton());
    EXPECT_EQ(model.labelPadding(), QMarginsF(16, 8, 16, 8));
    model.setHovering(true);
    EXPECT_TRUE(model.showsCloseButton());
    EXPECT_EQ(model.labelPadding(), QMarginsF(16, 4, 0, 4));
    model.setHovering(false);
    EXPECT_FALSE(model.showsCloseButton());
}

TEST_F(IrisActionsTest, DismissWithdrawsTheOfferAndReportsItsPage) {
    {
        SCOPED_TRACE("an offer: its page goes with the event");
        offer();
        AvailableSummaryViewModel model(environment());
        model.dismiss();
        waitUntil([&] { return !model.isBusy(); });
        EXPECT_EQ(irisCase(), Case::none);
        EXPECT_FALSE(engine->currentHandler());
        ASSERT_EQ(captures.size(), 1U);
        EXPECT_EQ(captures[0].event, QLatin1String(IrisTexts::dismissedSummaryEvent));
        EXPECT_EQ(captures[0].properties, (QVariantMap{{QStringLiteral("site"), page.toString()}}));
    }
    {
        SCOPED_TRACE("no offer: the event has no properties");
        captures.clear();
        AvailableSummaryViewModel model(environment());
        model.dismiss();
        waitUntil([&] { return !model.isBusy(); });
        ASSERT_EQ(captures.size(), 1U);
        EXPECT_TRUE(captures[0].properties.isEmpty());
    }
}

// A start that fails leaves the offer with the engine: the error offers Retry,
// which starts it, and Cancel, which ends it in the engine.
TEST_F(IrisActionsTest, AFailedStartCanBeRetriedOrCancelled) {
    const LogCapture log;
    offer();
    const auto failedOffer = engine->currentHandler();
    lookupFails = true;
    AvailableSummaryViewModel offerModel(environment());
    offerModel.create();
    waitUntil([&] { return irisCase() == Case::error; });
    EXPECT_TRUE(log.contains(QString::fromLatin1(IrisTexts::failedToStartSummarization) +
                                 QStringLiteral(" ") + QStringLiteral("no browser in front"),
                             LogLevel::kFailure) ||
                log.countStartingWith(QString::fromLatin1(IrisTexts::failedToStartSummarization)) == 1);
    ASSERT_TRUE(shownError());
    EXPECT_EQ(shownError()->kind(), ViewAppropriateError::Kind::summaryGenerationFailed);
    EXPECT_EQ(engine->currentHandler(), failedOffer);
    {
        SCOPED_TRACE("Retry starts the offer again");
        ErrorViewModel model(environment(), *shownError());
        EXPECT_TRUE(model.offersRetry());
        EXPECT_EQ(model.kindLabel(), QStringLiteral("SUMMARY"));
        lookupFails = false;
        script->hold = true;
        model.retry();
        EXPECT_TRUE(model.isBusy());
        model.retry();
        model.cancel();
        waitUntil([&] { return irisCase() == Case::generatingSummary; });
        waitUntil([&] { return !model.isBusy(); });
        EXPECT_EQ(source->downloads.size(), 1);
        EXPECT_TRUE(failedOffer->isStarted());
        await(engine->cancelSummary());
        EXPECT_EQ(irisCase(), Case::none);
    }
    {
        SCOPED_TRACE("Cancel ends the offer the engine still holds, and frees the panel");
        offer();
        lookupFails = true;
        AvailableSummaryViewModel again(environment());
        again.create();
        waitUntil([&] { return irisCase() == Case::error; });
        ErrorViewModel model(environment(), *shownError());
        ASSERT_TRUE(model.offersRetry());
        model.cancel();
        waitUntil([&] { return !model.isBusy(); });
        EXPECT_EQ(irisCase(), Case::none);
        EXPECT_FALSE(engine->currentHandler()) << "the failed offer stayed with the engine";
        EXPECT_FALSE(mediator.taskLockHolder());
        EXPECT_FALSE(model.offersRetry());
    }
}

// A summary that fails while written stays with the engine for the error's
// Retry, which writes it again from the download on; Cancel lets it go.
TEST_F(IrisActionsTest, AFailedSummaryCanBeCancelledOrRetried) {
    script->fail = true;
    offer();
    AvailableSummaryViewModel offerModel(environment());
    offerModel.create();
    waitUntil([&] { return irisCase() == Case::error; });
    {
        SCOPED_TRACE("Cancel closes the message and lets the failed summary go");
        ErrorViewModel model(environment(), *shownError());
        ASSERT_TRUE(model.offersRetry());
        model.cancel();
        waitUntil([&] { return !model.isBusy(); });
        EXPECT_EQ(irisCase(), Case::none);
        EXPECT_FALSE(engine->failedSummary());
        EXPECT_FALSE(model.offersRetry());
        EXPECT_FALSE(mediator.taskLockHolder());
    }
    {
        SCOPED_TRACE("Retry writes the summary again");
        // The page sleeps a moment after its failure; then it is offered again.
        clock.advance(std::chrono::duration_cast<std::chrono::milliseconds>(SummaryEngine::kFailedPageSleep));
        offer();
        AvailableSummaryViewModel again(environment());
        again.create();
        waitUntil([&] { return irisCase() == Case::error; });
        ErrorViewModel model(environment(), *shownError());
        EXPECT_TRUE(model.offersRetry());
        script->fail = false;
        model.retry();
        waitUntil([&] { return irisCase() == Case::finishedSummary; });
        waitUntil([&] { return !model.isBusy(); });
        EXPECT_EQ(source->downloads.size(), 3);
        EXPECT_FALSE(model.offersRetry()) << "nothing failed is held any more";
        EXPECT_EQ(mediator.taskLockHolder(), QStringLiteral("SummaryEngine"));
    }
}

// The sentence stays the same; a line under it says what went wrong, where
// that is known, and where the Language Model settings can mend it (the key
// refused, the server out of reach, a model that answers nothing usable) the
// way there is offered.
TEST_F(IrisActionsTest, AFailedSummarySaysWhyWhereTheCauseIsKnown) {
    using Kind = ViewAppropriateError::Kind;
    struct Row {
        const char* name;
        std::exception_ptr error;
        const char* cause;     // none: no line
        int status = 0;        // the status the line names
        bool settings = false; // the way to the settings is offered
    };
    const Row rows[] = {
        {"keyRefused", std::make_exception_ptr(HostedAPIError(401, QStringLiteral("Incorrect API key"))),
         ShellTexts::causeKeyRefused, 0, true},
        {"keyForbidden", std::make_exception_ptr(HostedAPIError(403, QStringLiteral("Forbidden"))),
         ShellTexts::causeKeyRefused, 0, true},
        {"serverDown",
         std::make_exception_ptr(
             NetworkError(QStringLiteral("Connection refused"), QNetworkReply::ConnectionRefusedError)),
         ShellTexts::causeUnreachable, 0, true},
        {"hostUnknown",
         std::make_exception_ptr(
             NetworkError(QStringLiteral("Host not found"), QNetworkReply::HostNotFoundError)),
         ShellTexts::causeUnreachable, 0, true},
        // Its line asks for another model: the way to choose one is offered.
        {"nothingUsable", std::make_exception_ptr(CSError(CSErrorCase::rawConversionFailed)),
         ShellTexts::causeEmptyAnswer, 0, true},
        // The server answered 200, then the stream broke off: it was reached.
        {"droppedMidAnswer",
         std::make_exception_ptr(
             NetworkError(QStringLiteral("Connection closed"), QNetworkReply::RemoteHostClosedError, true)),
         ShellTexts::causeCutOff},
        // A time-out once the server had the request: it was slow, not out of reach.
        {"stalledMidAnswer",
         std::make_exception_ptr(
             NetworkError(QStringLiteral("The request timed out."), QNetworkReply::TimeoutError, true)),
         ShellTexts::causeTooSlow},
        {"slowToAnswer",
         std::make_exception_ptr(NetworkError(QStringLiteral("The request timed out."),
                                              QNetworkReply::TimeoutError, false, true)),
         ShellTexts::causeTooSlow},
        {"timedOutConnecting",
         std::make_exception_ptr(
             NetworkError(QStringLiteral("The request timed out."), QNetworkReply::TimeoutError)),
         ShellTexts::causeUnreachable, 0, true},
        {"closedBeforeAnswering",
         std::make_exception_ptr(
             NetworkError(QStringLiteral("Connection closed"), QNetworkReply::RemoteHostClosedError)),
         ShellTexts::causeUnreachable, 0, true},
        {"serviceFailed", std::make_exception_ptr(HostedAPIError(500, QStringLiteral("Internal error"))),
         ShellTexts::causeServerFailed, 500},
        {"serviceOverloaded", std::make_exception_ptr(HostedAPIError(503, QStringLiteral("Overloaded"))),
         ShellTexts::causeServerFailed, 503},
        {"localServerFailed",
         std::make_exception_ptr(sllama::SLlamaClientError::rejected(500, QByteArrayLiteral("{}"))),
         ShellTexts::causeServerFailed, 500},
        {"rateLimited", std::make_exception_ptr(HostedAPIError(429, QStringLiteral("Slow down"))), nullptr},
        {"unknown", std::make_exception_ptr(std::runtime_error("?")), nullptr},
    };
    int opened = 0;
    IrisEnvironment withSettings = environment();
    withSettings.openModelSettings = [&opened] { ++opened; };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ErrorViewModel model(withSettings, ViewAppropriateError(Kind::summaryGenerationFailed, row.error));
        EXPECT_EQ(model.message(), QStringLiteral("There was an error summarizing this page."));
        QString expected = row.cause != nullptr ? QString::fromUtf8(row.cause) : QString();
        if (row.status != 0)
            expected = expected.arg(row.status);
        EXPECT_EQ(model.cause(), expected);
        EXPECT_EQ(model.offersSettings(), row.settings);
        ErrorView view(model);
        view.show();
        EXPECT_EQ(view.settingsButton()->isVisible(), row.settings);
        opened = 0;
        view.settingsButton()->click();
        EXPECT_EQ(opened, row.settings ? 1 : 0);
    }
    // Without a way there, none is offered.
    EXPECT_FALSE(
        ErrorViewModel(environment(), ViewAppropriateError(Kind::summaryGenerationFailed, rows[0].error))
            .offersSettings());
    // Only a failed summary gets the line.
    ErrorViewModel chat(environment(), ViewAppropriateError(Kind::chatGenerationFailed, rows[0].error));
    EXPECT_TRUE(chat.cause().isEmpty());

    ErrorViewModel refused(environment(), ViewAppropriateError(Kind::summaryGenerationFailed, rows[0].error));
    ErrorView view(refused);
    view.show();
    EXPECT_TRUE(view.causeLabel()->isVisible());
    EXPECT_EQ(view.causeLabel()->text(), QString::fromUtf8(ShellTexts::causeKeyRefused));
    EXPECT_EQ(view.causeLabel()->textFormat(), Qt::PlainText);
}

// No language model can write the summary (here: the hosted service has no
// key): pressing "Create Summary" fetches nothing and the error says what is
// missing and where to set it, in place of the general sentence, with the way
// to the Language Model settings. Retry, which could only fail the same way,
// is offered once a model can answer.
TEST_F(IrisActionsTest, AStartWithoutAUsableModelSaysWhatIsMissingAndFetchesNothing) {
    offer();
    script->unusable = ModelUnavailableCase::hostedKeyMissing;
    ModelReadiness readiness(std::make_shared<ScriptedModelFactory>(script), defaults);
    readiness.refresh();
    waitUntil([&] { return readiness.isKnown(); });
    int opened = 0;
    IrisEnvironment withSettings = environment();
    withSettings.openModelSettings = [&opened] { ++opened; };
    withSettings.modelReadiness = &readiness;
    AvailableSummaryViewModel offerModel(withSettings);
    offerModel.create();
    waitUntil([&] { return irisCase() == Case::error; });
    EXPECT_TRUE(source->downloads.isEmpty()) << "nothing is fetched for a summary no model can write";
    EXPECT_EQ(script->calls, 0);
    ASSERT_TRUE(shownError());
    ErrorViewModel model(withSettings, *shownError());
    EXPECT_EQ(
        model.message(),
        QStringLiteral("No key is set for the hosted model service. Enter it in Settings, under Language "
                       "Model."));
    EXPECT_TRUE(model.cause().isEmpty());
    EXPECT_FALSE(model.offersRetry()) << "it could only fail the same way";
    EXPECT_TRUE(model.offersSettings());
    ErrorView view(model);
    view.show();
    QStringList texts;
    for (const QLabel* label : view.findChildren<QLabel*>())
        texts.append(label->text());
    EXPECT_TRUE(texts.contains(model.message())) << texts.join(u'|').toStdString();
    EXPECT_FALSE(view.retryButton()->isVisible());
    ASSERT_TRUE(view.settingsButton()->isVisible());
    EXPECT_EQ(view.settingsButton()->text(), QStringLiteral("Open Settings"));
    view.settingsButton()->click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(irisCase(), Case::error) << "the message stays for a Retry once the settings are mended";

    // A key is set: the model can answer, and Retry writes the summary.
    script->unusable.reset();
    readiness.refresh();
    waitUntil([&] { return model.offersRetry(); });
    EXPECT_TRUE(view.retryButton()->isVisible());
    model.retry();
    waitUntil([&] { return irisCase() == Case::finishedSummary; });
    EXPECT_EQ(source->downloads.size(), 1);
}

TEST_F(IrisActionsTest, ErrorHeaderForEachKindOfFailure) {
    using Kind = ViewAppropriateError::Kind;
    struct Row {
        ViewAppropriateError error;
        QString kind;
        QString code;
    };
    const Row rows[] = {
        {ViewAppropriateError::wrapping(Kind::twoFactorAuthFailed, CodedError()), QStringLiteral("2FA"),
         QStringLiteral("150-2")},
        {ViewAppropriateError::wrapping(Kind::summaryGenerationFailed, CodedError()),
         QStringLiteral("SUMMARY"), QStringLiteral("150-2")},
        {ViewAppropriateError::wrapping(Kind::chatGenerationFailed, CodedError()), QString(),
         QStringLiteral("150-2")},
        {ViewAppropriateError::wrapping(Kind::meetingsFailed,
                                        std::system_error(-1009, std::generic_category(), "offline")),
         QString(), QStringLiteral("600--1009")},
        {ViewAppropriateError::wrapping(Kind::invalidLink, std::runtime_error("?")), QString(),
         QStringLiteral("500-0")},
    };
    for (const Row& row : rows) {
        ErrorViewModel model(environment(), row.error);
        SCOPED_TRACE(model.message().toStdString());
        EXPECT_EQ(model.kindLabel(), row.kind);
        EXPECT_EQ(model.codeText(), row.code);
        EXPECT_EQ(model.message(), row.error.errorDescription());
        EXPECT_FALSE(model.offersRetry()) << "no offer is held";
    }
    ErrorViewModel chat(environment(), rows[2].error);
    EXPECT_TRUE(chat.message().endsWith(QStringLiteral("(150-2)")));
}

TEST_F(IrisActionsTest, MeetingFailureCancelClosesTheMessageOnly) {
    // A summary in the background must not be touched by closing a meeting's failure.
    offer();
    await(iris.updateState(IrisViewState::error(ViewAppropriateError::wrapping(
        ViewAppropriateError::Kind::meetingsFailed, std::runtime_error("mic")))));
    ErrorViewModel model(environment(), *shownError());
    model.cancel();
    waitUntil([&] { return !model.isBusy(); });
    EXPECT_EQ(irisCase(), Case::none);
    EXPECT_TRUE(engine->currentHandler()) << "closing the message ended the engine's offer";
}

TEST_F(IrisActionsTest, LoadingCancelRunsOnceAtATimeAndOnlyWhileHoverIsEnabled) {
    int runs = 0;
    bool release = false;
    auto slowCancel = [&]() -> QCoro::Task<void> {
        ++runs;
        while (!release)
            co_await QCoro::sleepFor(std::chrono::milliseconds(2));
    };
    LoadingViewModel model(true, slowCancel);
    model.setHovering(true);
    EXPECT_TRUE(model.showsCloseButton());
    model.cancel();
    model.cancel();
    EXPECT_TRUE(model.isCancelling());
    release = true;
    waitUntil([&] { return !model.isCancelling(); });
    EXPECT_EQ(runs, 1);
    model.cancel();
    waitUntil([&] { return !model.isCancelling(); });
    EXPECT_EQ(runs, 2) << "the button stays usable once a cancel ended";

    LoadingViewModel noHover(false, slowCancel);
    noHover.setHovering(true);
    EXPECT_FALSE(noHover.showsCloseButton());
}
