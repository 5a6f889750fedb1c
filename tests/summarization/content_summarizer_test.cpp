#include "summarization/content_summarizer.h"

#include "foundation/log.h"
#include "foundation/secret_store.h"
#include "foundation/service_keys.h"
#include "foundation/settings_keys.h"
#include "foundation/user_defaults.h"
#include "llm/hosted_api_test_server.h"
#include "llm/hosted_chat_client.h"
#include "llm/llama_test_server.h"
#include "llm/standard_language_model_factory.h"
#include "llm/test_system_information.h"
#include "summarization/summarization_texts.h"
#include "support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <tuple>

using namespace kavro;
using kavro::test::HostedAPITestServer;
using kavro::test::llamaEvent;
using kavro::test::LlamaTestServer;
using kavro::test::TestSystemInformation;
using namespace std::chrono_literals;

namespace {

// One event of the llama.cpp server's completion stream.
// Prose of about `characters` characters, without runs of dots.
QString prose(int characters) {
    const QString sentence =
        QStringLiteral("Solar panels keep getting cheaper and wind farms grow offshore. ");
    QString text;
    while (text.size() < characters)
        text += sentence;
    return text.left(characters);
}

using Provisional = std::tuple<QString, QString, bool>;

// Everything the owner of a summariser is told.
struct Reports {
    QList<Provisional> provisional;
    int doneCalls = 0;
    std::optional<QList<SummaryContentPiece>> pieces;
    std::exception_ptr error;
    // Provisional calls that arrived after the done call.
    int lateCalls = 0;
};

std::optional<CSErrorCase> summarizerCase(const std::exception_ptr& error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const CSError& csError) {
        return csError.errorCase();
    } catch (...) {
    }
    return std::nullopt;
}

class ContentSummarizerTest : public ::testing::Test {
protected:
    void SetUp() override {
        defaults.registerAppDefaults();
        defaults.setOpenAIMode(false);
        defaults.setCurrentModel(0); // zephyr: a context of 4068 tokens
        defaults.setValue(SettingsKey::openAIBaseURL, QString::fromStdString(hosted.baseURL()));
        kavro::test::await(secrets.write(QString::fromUtf8(serviceKeyNames(ServiceKey::openAI).secretName),
                                         QStringLiteral("test-key")));
    }

    // A summariser whose callbacks record into `reports`; `onProvisional` runs inside the progress callback.
    std::shared_ptr<ContentSummarizer>
    makeSummarizer(std::function<void(const Provisional&)> onProvisional = {}) {
        auto record = reports;
        return std::make_shared<ContentSummarizer>(
            [record, onProvisional](QString header, QString content, bool final) -> QCoro::Task<void> {
                const Provisional call{header, content, final};
                if (record->doneCalls > 0)
                    ++record->lateCalls;
                record->provisional.append(call);
                if (onProvisional)
                    onProvisional(call);
                co_return;
            },
            [record](std::optional<QList<SummaryContentPiece>> pieces,
                     std::exception_ptr error) -> QCoro::Task<void> {
                ++record->doneCalls;
                record->pieces = std::move(pieces);
                record->error = error;
                co_return;
            },
            factory);
    }

    void waitForDone() {
        kavro::test::waitUntil([this] { return reports->doneCalls > 0; }, 20s);
        // Anything still on its way would arrive now.
        kavro::test::processEventsFor(50ms);
        EXPECT_EQ(reports->doneCalls, 1);
        EXPECT_EQ(reports->lateCalls, 0);
    }

    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("settings.json"))};
    TestSystemInformation system{32};
    MemorySecretStore secrets;
    LlamaTestServer llama;
    HostedAPITestServer hosted;
    std::shared_ptr<const LanguageModelFactory> factory = std::make_shared<StandardLanguageModelFactory>(
        system, defaults, std::make_shared<ServiceKeyCache>(secrets, ServiceKey::openAI), llama.port());
    std::shared_ptr<Reports> reports = std::make_shared<Reports>();
};

TEST(SummaryPrompt, IsTheFixedPromptOfTwentyTwoLines) {
    const QStringList lines{
        QStringLiteral(
            "As a professional summarizer, create a concise and comprehensive summary of the provided "
            "chunk of text, be it a chunk of an article, post, conversation, or passage, while adhering "
            "to these guidelines:"),
        {},
        QStringLiteral(
            "1) Craft a summary that is detailed, thorough, in-depth, and complex, while maintaining "
            "clarity and conciseness."),
        {},
        QStringLiteral(
            "2) Create a header / title for the summary that captures the essence of the summary."),
        {},
        QStringLiteral(
            "3) Incorporate main ideas and essential information, eliminating extraneous language and "
            "focusing on critical aspects."),
        {},
        QStringLiteral("4) Rely strictly on the provided text, without including external information."),
        {},
        QStringLiteral("5) Respond in a single sentence encapsulating the above guidelines."),
        {},
        QStringLiteral("6) Please respond with at max three short bullet points."),
        {},
        QStringLiteral("By following this optimized prompt, you will generate an effective summary that "
                       "encapsulates the essence of the given text in a clear, concise, and reader-friendly "
                       "manner."),
        {},
        QStringLiteral(
            "Please give your output in the following format, where {HEADER} is the header you created "
            "and {BULLET ONE}, {BULLET TWO}, {BULLET THREE} are the three bullet points summarizing the "
            "chunk of text."),
        QStringLiteral("Header: {HEADER}"),
        QStringLiteral("Summary:"),
        QStringLiteral("- {BULLET ONE}"),
        QStringLiteral("- {BULLET TWO}"),
        QStringLiteral("- {BULLET THREE}"),
    };
    const QString prompt = QString::fromUtf8(SummarizationTexts::kSummaryPrompt);
    EXPECT_EQ(prompt, lines.join(u'\n'));
    EXPECT_EQ(prompt.size(), 1170);
}

// Two chunks through the local server, each answer streamed with its header
// and bullets split across events and several events in one write.
TEST_F(ContentSummarizerTest, StreamsProvisionalAndFinalPiecesThroughTheLocalServer) {
    std::atomic<int> requestCount{0};
    llama.setResponder("/completion", [&](const std::string&) {
        if (requestCount++ == 0)
            return LlamaTestServer::Reply::events({
                llamaEvent(QStringLiteral("Header")) + llamaEvent(QStringLiteral(": Solar")),
                llamaEvent(QStringLiteral(" power\n")),
                llamaEvent(QStringLiteral("Summary:")) + llamaEvent(QStringLiteral("\n")),
                llamaEvent(QStringLiteral("- Panels got cheap\n")) +
                    llamaEvent(QStringLiteral("- Output doubled"), true),
            });
        return LlamaTestServer::Reply::events({
            llamaEvent(QStringLiteral("Header: Wi")),
            llamaEvent(QStringLiteral("nd\nSumm")) + llamaEvent(QStringLiteral("ary:\n• Turb")),
            llamaEvent(QStringLiteral("ines grew\n• Costs fell"), true),
        });
    });
    const LogCapture log;

    auto summarizer = makeSummarizer();
    summarizer->dispatchContentSummarization(prose(4000));
    EXPECT_EQ(reports->doneCalls, 0) << "the outcome must not arrive before dispatch returns";
    waitForDone();

    const QString solar = QStringLiteral("Solar power");
    const QString wind = QStringLiteral("Wind");
    const QList<Provisional> expected{
        {QString(), QString(), true}, // the run's first piece
        {solar, QString(), false},    // "Summary:" completes the header
        {solar, QString(), false},    // the lone line feed is dropped
        {solar, QStringLiteral("- Panels got cheap\n"), false},
        {solar, QStringLiteral("- Panels got cheap\n- Output doubled"), false},
        {solar, QStringLiteral("- Panels got cheap\n- Output doubled"), true}, // chunk 1 closes chunk 0
        {wind, QString(), false},
        {wind, QStringLiteral("ines grew\n• Costs fell"), false},
    };
    EXPECT_EQ(reports->provisional, expected);

    EXPECT_FALSE(reports->error);
    ASSERT_TRUE(reports->pieces);
    EXPECT_EQ(*reports->pieces, (QList<SummaryContentPiece>{
                                    {solar, QStringLiteral("- Panels got cheap\n- Output doubled")},
                                    {wind, QStringLiteral("- Turbines grew\n- Costs fell")},
                                }));
    EXPECT_EQ(requestCount.load(), 2);
    EXPECT_TRUE(log.contains(QStringLiteral("Summarizing using Zephyr 7b q5"), LogLevel::kLifecycle));
    EXPECT_TRUE(log.contains(QStringLiteral("Finished generating summary using Zephyr 7b q5, found 2 pieces"),
                             LogLevel::kCompletion));
}

// A short meeting: its transcript fits one window, so it is sent once and
// its summary has one section (cut in two windows, the second repeating most
// of the first, it came back with the same section twice).
TEST_F(ContentSummarizerTest, AShortMeetingIsOneChunkAndOneSection) {
    std::atomic<int> requestCount{0};
    llama.setResponder("/completion", [&](const std::string&) {
        ++requestCount;
        return LlamaTestServer::Reply::events(
            {llamaEvent(QStringLiteral("Header: Weekly sync\nSummary:\n- Turbines ship in May"), true)});
    });
    const QString transcript =
        QStringLiteral("Anna: Good morning, everyone. Let's start with the turbine schedule. "
                       "Ben: The first three hulls are finished and the mooring lines arrive next week. "
                       "Anna: Good. Any risk to the May shipment? Ben: Only the weather in the North Sea; "
                       "we have two spare days. Anna: Then we keep May. What about the grid connection? "
                       "Chris: The cable survey is done, the report comes Friday. Anna: Thanks. "
                       "Let's meet again next Monday at nine. "
                       "Chris: I will share the survey report with all of you, then.");
    ASSERT_EQ(transcript.size(), 481);

    auto summarizer = makeSummarizer();
    summarizer->dispatchContentSummarization(transcript);
    waitForDone();

    EXPECT_EQ(requestCount.load(), 1);
    ASSERT_TRUE(reports->pieces);
    EXPECT_EQ(*reports->pieces, (QList<SummaryContentPiece>{{QStringLiteral("Weekly sync"),
                                                             QStringLiteral("- Turbines ship in May")}}));
    const auto completions = llama.requests();
    const auto sent =
        std::count_if(completions.begin(), completions.end(),
                      [](const LlamaTestServer::Recorded& r) { return r.path == "/completion"; });
    EXPECT_EQ(sent, 1);
}

// The model is chosen on every run from the settings of that moment.
TEST_F(ContentSummarizerTest, ReadsTheSettingsOnEveryRunAndSendsThePromptToTheHostedService) {
    llama.setReply("/completion", LlamaTestServer::Reply::events({llamaEvent(
                                      QStringLiteral("Header: Local\nSummary:\n- from the server"), true)}));
    hosted.chat.pieces = {"Header: Hos", "ted\nSum", "mary:\n", "- Cheap\n- Cl", "ean"};
    auto summarizer = makeSummarizer();
    const QString text = prose(600);

    summarizer->dispatchContentSummarization(text);
    waitForDone();
    ASSERT_TRUE(reports->pieces);
    EXPECT_EQ(*reports->pieces,
              (QList<SummaryContentPiece>{{QStringLiteral("Local"), QStringLiteral("- from the server")}}));

    defaults.setOpenAIMode(true);
    *reports = Reports{};
    summarizer->dispatchContentSummarization(text);
    waitForDone();

    EXPECT_FALSE(reports->error);
    ASSERT_TRUE(reports->pieces);
    EXPECT_EQ(*reports->pieces,
              (QList<SummaryContentPiece>{{QStringLiteral("Hosted"), QStringLiteral("- Cheap\n- Clean")}}));
    const QString hostedHeader = QStringLiteral("Hosted");
    // The service may close its stream with an empty piece, which repeats the last call.
    QList<Provisional> distinct;
    for (const Provisional& call : std::as_const(reports->provisional))
        if (distinct.isEmpty() || distinct.constLast() != call)
            distinct.append(call);
    EXPECT_EQ(distinct, (QList<Provisional>{
                            {QString(), QString(), true},
                            {hostedHeader, QString(), false},
                            {hostedHeader, QStringLiteral("- Cheap\n- Cl"), false},
                            {hostedHeader, QStringLiteral("- Cheap\n- Clean"), false},
                        }));

    const auto local = llama.requests();
    EXPECT_EQ(std::count_if(local.begin(), local.end(),
                            [](const LlamaTestServer::Recorded& r) { return r.path == "/completion"; }),
              1);
    const auto requests = hosted.requests();
    ASSERT_EQ(requests.size(), 1u);
    const QJsonArray messages = QJsonDocument::fromJson(QByteArray::fromStdString(requests[0].body))
                                    .object()
                                    .value(QStringLiteral("messages"))
                                    .toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value(QStringLiteral("content")).toString(),
              QString::fromUtf8(SummarizationTexts::kSummaryPrompt));
    EXPECT_EQ(messages[1].toObject().value(QStringLiteral("content")).toString(), text);
}

// A stop cuts the transfer in flight and nothing but the stop is reported after it.
TEST_F(ContentSummarizerTest, StopEndsTheTransferAndReportsOnlyTheStop) {
    LlamaTestServer::Reply endless =
        LlamaTestServer::Reply::events({llamaEvent(QStringLiteral("word "))}, 5ms);
    endless.endless = true;
    llama.setReply("/completion", endless);
    const LogCapture log;

    std::shared_ptr<ContentSummarizer> summarizer;
    summarizer = makeSummarizer([&](const Provisional&) { summarizer->stopProcessing(); });
    summarizer->dispatchContentSummarization(prose(600));
    waitForDone();

    EXPECT_EQ(reports->provisional.size(), 1);
    EXPECT_FALSE(reports->pieces);
    EXPECT_EQ(summarizerCase(reports->error), CSErrorCase::processingStopped);
    kavro::test::waitUntil([&] { return llama.clientDisconnected(); }, 10s);
    EXPECT_LT(llama.endlessWrites(), 200);
    EXPECT_TRUE(log.contains(QString::fromUtf8(SummarizationTexts::kFailedToGenerateOnDeviceSummary) + u' ' +
                                 QStringLiteral("Error 110-1"),
                             LogLevel::kFailure))
        << log.messages().join(u'\n').toStdString();
}

TEST_F(ContentSummarizerTest, StopBeforeTheRunStartsSendsNothing) {
    auto summarizer = makeSummarizer();
    summarizer->dispatchContentSummarization(prose(600));
    summarizer->stopProcessing();
    waitForDone();

    EXPECT_TRUE(reports->provisional.isEmpty());
    EXPECT_EQ(summarizerCase(reports->error), CSErrorCase::processingStopped);
    EXPECT_TRUE(llama.requests().empty());

    // A new run starts afresh.
    llama.setReply("/completion", LlamaTestServer::Reply::events(
                                      {llamaEvent(QStringLiteral("Header: A\nSummary:\n- a"), true)}));
    *reports = Reports{};
    summarizer->dispatchContentSummarization(prose(600));
    waitForDone();
    EXPECT_FALSE(reports->error);
    ASSERT_TRUE(reports->pieces);
    EXPECT_EQ(reports->pieces->size(), 1);
}

// A run begins on the turn of the event loop after its dispatch. A
// summariser dropped before then asks no model and reports nothing (nor is
// its run left waiting for a turn that nobody would hear of); one dropped
// once its run began still hears how it ended.
TEST_F(ContentSummarizerTest, ARunBeginsOnlyIfItsSummariserIsStillThereAndThenEndsWithoutIt) {
    llama.setReply("/completion",
                   LlamaTestServer::Reply::events({llamaEvent(QStringLiteral("Header: A\nSummary:\n")),
                                                   llamaEvent(QStringLiteral("- a"), true)},
                                                  5ms));
    auto dropped = makeSummarizer();
    dropped->dispatchContentSummarization(prose(600));
    dropped.reset();

    // Its turn would come before this one's.
    auto kept = makeSummarizer();
    kept->dispatchContentSummarization(prose(600));
    const auto completions = [&] {
        const auto requests = llama.requests();
        return std::count_if(requests.cbegin(), requests.cend(),
                             [](const LlamaTestServer::Recorded& r) { return r.path == "/completion"; });
    };
    kavro::test::waitUntil([&] { return completions() > 0; });
    kept.reset();
    waitForDone();
    ASSERT_TRUE(reports->pieces);
    EXPECT_EQ(reports->pieces->size(), 1);
    EXPECT_EQ(completions(), 1) << "the summariser dropped first asked nothing";
}

// What the owner hears when the answers cannot be used or the model fails.
TEST_F(ContentSummarizerTest, ReportsAnswersWithoutSummaryAndFailures) {
    struct Case {
        const char* name;
        std::vector<LlamaTestServer::Reply> replies; // one per chunk
        int characters;
        std::optional<CSErrorCase> expectedCase; // of the error, when a summariser error
        bool expectError;
        int expectedPieces;
        int expectedUnparsedLogs;
    };
    using R = LlamaTestServer::Reply;
    const Case cases[] = {
        {"emptyText", {}, 0, {}, false, 0, 0},
        {"noAnswerHoldsASummary",
         {R::events({llamaEvent(QStringLiteral("I am sorry, I cannot summarise this text."), true)})},
         600,
         CSErrorCase::rawConversionFailed,
         true,
         0,
         1},
        {"oneOfTwoAnswersHoldsNone",
         {R::events({llamaEvent(QStringLiteral("Header: A\nSUMMARY:\n- a"), true)}),
          R::events({llamaEvent(QStringLiteral("Header: B\nSummary:\n- b"), true)})},
         4000,
         {},
         false,
         1,
         1},
        {"theServerFails",
         {R::json(500, R"({"error":{"code":500,"message":"model crashed"}})")},
         600,
         {},
         true,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LlamaTestServer server;
        std::atomic<size_t> served{0};
        const auto replies = c.replies;
        server.setResponder("/completion", [&served, replies](const std::string&) {
            const size_t i = served++;
            return replies.at(std::min(i, replies.size() - 1));
        });
        factory = std::make_shared<StandardLanguageModelFactory>(
            system, defaults, std::make_shared<ServiceKeyCache>(secrets, ServiceKey::openAI), server.port());
        *reports = Reports{};
        const LogCapture log;

        auto summarizer = makeSummarizer();
        summarizer->dispatchContentSummarization(prose(c.characters));
        waitForDone();

        EXPECT_EQ(served.load(), c.replies.size());
        EXPECT_EQ(static_cast<bool>(reports->error), c.expectError);
        EXPECT_EQ(summarizerCase(reports->error), c.expectedCase);
        EXPECT_EQ(reports->pieces.has_value(), !c.expectError);
        if (reports->pieces) {
            EXPECT_EQ(reports->pieces->size(), c.expectedPieces);
        }
        EXPECT_EQ(log.countStartingWith(QStringLiteral("Chunk "), LogLevel::kRecoverable),
                  c.expectedUnparsedLogs);
        EXPECT_EQ(
            log.countStartingWith(QString::fromUtf8(SummarizationTexts::kFailedToGenerateOnDeviceSummary),
                                  LogLevel::kFailure),
            c.expectError ? 1 : 0);
    }
}

} // namespace
