#include "foundation/cancellation_error.h"
#include "foundation/log.h"
#include "foundation/secret_store.h"
#include "hosted_api_test_server.h"
#include "llm/hosted_chat_client.h"
#include "llm/kavro_ai_cloud.h"
#include "llm/llm.h"
#include "llm/llm_texts.h"
#include "llm/network_error.h"
#include "llm/open_ai_cloud.h"
#include "support/chat_completion_wire.h"
#include "support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>

using namespace kavro;
using kavro::test::HostedAPITestServer;
using namespace std::chrono_literals;

namespace {

constexpr char kKey[] = "sk-test-key-123";

QJsonObject bodyOf(const HostedAPITestServer::Recorded& recorded) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(recorded.body)).object();
}

using kavro::test::failureOf;

QCoro::Task<void> done() {
    co_return;
}

class HostedChatModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        qunsetenv("KAVRO_OPENAI_API_KEY");
        kavro::test::await(store.write(QStringLiteral("openai-api-key"), QString::fromLatin1(kKey)));
        server.requiredKey = kKey;
    }

    // The client's idle limit: long by default, so that only the tests of the limit meet it.
    [[nodiscard]] std::shared_ptr<OpenAICloud> model(std::chrono::milliseconds timeout = 60s) {
        return std::make_shared<OpenAICloud>(
            QStringLiteral("Be brief."), QString::fromStdString(server.baseURL()),
            std::make_shared<ServiceKeyCache>(store, ServiceKey::openAI), timeout);
    }

    MemorySecretStore store;
    HostedAPITestServer server;
};

TEST_F(HostedChatModelTest, StreamsTheChatAndPassesEveryPieceOn) {
    server.chat.firstChunkWithoutChoice = true;
    server.chat.pieces = {"Hel", "", "lo"};
    QStringList pieces;
    const QString answer = kavro::test::await(model()->generateResponse(
        QStringLiteral("Say hello"), tokenCallback([&](QString piece) { pieces.append(piece); })));

    EXPECT_EQ(answer, QStringLiteral("Hello"));
    // The chunk without a choice and the final chunk (no content) give empty pieces.
    EXPECT_EQ(pieces,
              (QStringList{QString(), QStringLiteral("Hel"), QString(), QStringLiteral("lo"), QString()}));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/v1/chat/completions");
    EXPECT_EQ(requests[0].authorization, std::string("Bearer ") + kKey);
    const QJsonObject body = bodyOf(requests[0]);
    EXPECT_EQ(body.keys(), (QStringList{QStringLiteral("max_tokens"), QStringLiteral("messages"),
                                        QStringLiteral("model"), QStringLiteral("stream")}));
    EXPECT_EQ(body.value(QStringLiteral("model")).toString(), QStringLiteral("gpt-3.5-turbo-16k"));
    // A bounded answer: as long as a local model's, far more than a summary's header and bullets.
    EXPECT_EQ(body.value(QStringLiteral("max_tokens")).toInt(), 1024);
    EXPECT_TRUE(body.value(QStringLiteral("stream")).toBool());
    const QJsonArray messages = body.value(QStringLiteral("messages")).toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject(),
              (QJsonObject{{QStringLiteral("role"), QStringLiteral("system")},
                           {QStringLiteral("content"), QStringLiteral("Be brief.")}}));
    EXPECT_EQ(messages[1].toObject(),
              (QJsonObject{{QStringLiteral("role"), QStringLiteral("user")},
                           {QStringLiteral("content"), QStringLiteral("Say hello")}}));
}

// The shapes real servers stream around the pieces change nothing of the answer.
TEST_F(HostedChatModelTest, RecordedStreamShapesGiveTheJoinedPieces) {
    struct ShapeCase {
        const char* name;
        HostedAPITestServer::RoleChunk role;
        bool usageInFinishChunk;
        bool usageChunk;
        int callbacks; // role chunk, pieces, finish chunk, usage chunk
    };
    using Role = HostedAPITestServer::RoleChunk;
    const ShapeCase cases[] = {
        {"llama.cpp server", Role::nullContent, true, false, 4},
        {"hosted service with usage", Role::emptyContent, false, true, 5},
        {"no role chunk", Role::none, false, false, 3},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        server.chat = {};
        server.chat.pieces = {"Hel", "lo"};
        server.chat.roleChunk = c.role;
        server.chat.usageInFinishChunk = c.usageInFinishChunk;
        server.chat.usageChunk = c.usageChunk;
        int callbacks = 0;
        const GeneratedAnswer answer = kavro::test::await(
            model()->generateAnswer(QStringLiteral("x"), tokenCallback([&](QString) { ++callbacks; })));
        EXPECT_EQ(answer.text, QStringLiteral("Hello"));
        EXPECT_EQ(answer.finishReason, FinishReason::complete);
        EXPECT_FALSE(answer.isCut());
        EXPECT_EQ(callbacks, c.callbacks);
    }
}

// An answer stopped by the token limit must never pass for a whole one.
TEST_F(HostedChatModelTest, AnAnswerCutAtTheLengthLimitIsReportedAndLogged) {
    server.chat.pieces = {"The first half"};
    server.chat.roleChunk = HostedAPITestServer::RoleChunk::nullContent;
    server.chat.usageInFinishChunk = true;
    server.chat.finishReason = "length";
    const LogCapture log;
    const GeneratedAnswer answer =
        kavro::test::await(model()->generateAnswer(QStringLiteral("x"), tokenCallback([](QString) {})));
    EXPECT_EQ(answer.text, QStringLiteral("The first half"));
    EXPECT_TRUE(answer.isCut());
    EXPECT_TRUE(
        log.contains(QStringLiteral("Answer of OpenAI cut off at the length limit"), LogLevel::kLifecycle));
    // The text alone, for callers that do not ask.
    EXPECT_EQ(
        kavro::test::await(model()->generateResponse(QStringLiteral("x"), tokenCallback([](QString) {}))),
        QStringLiteral("The first half"));

    // Through the wrapper: chunk-and-process marks the packet, streaming hands it on.
    const LLM llm(model());
    const QList<LLM::ResponsePacket> packets = kavro::test::await(
        llm.chunkAndProcess(QString(300, u'w'), 0, StopFlag(), chunkTokenCallback([](QString, int) {})));
    ASSERT_EQ(packets.size(), 1);
    EXPECT_TRUE(packets[0].cut);
    EXPECT_EQ(packets[0].content, QStringLiteral("The first half"));

    std::optional<GeneratedAnswer> streamed;
    llm.streamGeneration(QStringLiteral("x"), tokenCallback([](QString) {}),
                         [&streamed](GeneratedAnswer generated, std::exception_ptr error) {
                             EXPECT_FALSE(error);
                             streamed = std::move(generated);
                             return QCoro::Task<void>(done());
                         });
    kavro::test::waitUntil([&] { return streamed.has_value(); });
    EXPECT_TRUE(streamed->isCut());

    server.chat.finishReason = "stop";
    const QList<LLM::ResponsePacket> whole = kavro::test::await(
        llm.chunkAndProcess(QString(300, u'w'), 0, StopFlag(), chunkTokenCallback([](QString, int) {})));
    EXPECT_FALSE(whole[0].cut);
}

// A server that ignores "max_tokens" and never stops: the answer ends at the
// bound it was asked for, with the text so far, reported as cut, and its
// transfer ends there. The client takes from the connection only as fast as
// it passes pieces on, so little more than the bound's worth has been sent
// when the answer is cut, and the cut closes the connection: the server's
// next writes fail. The server sends as fast as the connection takes it, and
// would go on far past what the buffers between the two hold. So does one
// that sends the bound's worth of text in a few huge pieces.
TEST_F(HostedChatModelTest, AStreamPastTheBoundEndsWithTheTextSoFarAndItsTransferThere) {
    // What the socket buffers at both ends of a loopback connection, and the
    // client's own read-ahead, may hold between the server and the answer.
    constexpr std::size_t kInFlight = std::size_t{16} << 20;
    constexpr std::size_t kFlood = 4 * kInFlight;
    struct Case {
        const char* name;
        std::string piece;
        int wholePieces; // the pieces within the bound
    };
    const Case cases[] = {
        {"a token a piece", "word ", HostedChatModel::kAnswerTokens},
        {"huge pieces", std::string(4096, 'w'), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = server.chatBytesWritten();
        server.chat = {};
        server.chat.pieces = {c.piece};
        server.chat.pause = 0ms;
        server.chat.repeatWhile = [this, before] { return server.chatBytesWritten() - before < kFlood; };
        const LogCapture log;
        int delivered = 0;
        const GeneratedAnswer answer =
            kavro::test::await(model()->generateAnswer(QStringLiteral("x"), tokenCallback([&](QString piece) {
                                                           if (!piece.isEmpty())
                                                               ++delivered;
                                                       })));
        const std::size_t sentByTheCut = server.chatBytesWritten() - before;
        EXPECT_EQ(answer.text, QString::fromStdString(c.piece).repeated(c.wholePieces));
        EXPECT_EQ(delivered, c.wholePieces);
        EXPECT_TRUE(answer.isCut());
        EXPECT_TRUE(log.contains(
            QStringLiteral(
                "Answer of OpenAI went on past the 1024 tokens asked for: ended with the text so far"),
            LogLevel::kLifecycle));

        const std::size_t needed =
            (c.wholePieces + 1) *
            kavro::test::chat_completion_wire::pieceEvent(QString::fromStdString(c.piece)).size();
        EXPECT_LT(sentByTheCut, needed + kInFlight) << "the client read far ahead of the answer";
        kavro::test::waitUntil([this] { return server.openChatStreams() == 0; });
        EXPECT_LT(server.chatBytesWritten() - before, needed + kInFlight)
            << "the transfer went on after the answer was cut";
    }

    // A reader that gives up on the way (a cancelled chat, or one whose panel
    // closed: its next piece throws) ends the transfer as well.
    const std::size_t before = server.chatBytesWritten();
    server.chat = {};
    server.chat.pieces = {"word "};
    server.chat.pause = 0ms;
    server.chat.repeatWhile = [this, before] { return server.chatBytesWritten() - before < kFlood; };
    int delivered = 0;
    const auto cancelled =
        failureOf(model()->generateResponse(QStringLiteral("x"), tokenCallback([&](QString) {
                                                if (++delivered == 100)
                                                    throw CancellationError();
                                            })));
    EXPECT_THROW(std::rethrow_exception(cancelled), CancellationError);
    kavro::test::waitUntil([this] { return server.openChatStreams() == 0; });
    EXPECT_LT(server.chatBytesWritten() - before, kInFlight)
        << "the transfer went on after the reader gave up";
}

TEST_F(HostedChatModelTest, ChunkFormPassesTheChunkNumber) {
    server.chat.pieces = {"a", "b"};
    std::vector<int> chunks;
    const QString answer = kavro::test::await(model()->generateResponse(
        QStringLiteral("x"), 7, chunkTokenCallback([&](QString, int chunk) { chunks.push_back(chunk); })));
    EXPECT_EQ(answer, QStringLiteral("ab"));
    EXPECT_EQ(chunks, (std::vector<int>{7, 7, 7}));
}

TEST_F(HostedChatModelTest, StreamCutOffMidwayFailsTheGeneration) {
    server.chat.pieces = {"one", "two", "three"};
    server.chat.closeAfterPieces = 2;
    QStringList pieces;
    const auto error = failureOf(model()->generateResponse(
        QStringLiteral("x"), tokenCallback([&](QString piece) { pieces.append(piece); })));
    ASSERT_TRUE(error);
    try {
        std::rethrow_exception(error);
    } catch (const NetworkError& e) {
        EXPECT_TRUE(e.afterReplyBegan()) << "the server had answered: the answer was cut off";
    }
    EXPECT_EQ(pieces, (QStringList{QStringLiteral("one"), QStringLiteral("two")}));

    // Nobody listening: the server was never reached.
    quint16 closedPort = 0;
    {
        QTcpServer listener;
        ASSERT_TRUE(listener.listen(QHostAddress::LocalHost));
        closedPort = listener.serverPort();
    }
    // A refusal comes at once; a short request timeout could only race it on a busy machine.
    auto unreachable = std::make_shared<OpenAICloud>(
        QStringLiteral("Be brief."), QStringLiteral("http://127.0.0.1:%1/v1").arg(closedPort),
        std::make_shared<ServiceKeyCache>(store, ServiceKey::openAI), 60s);
    const auto refused =
        failureOf(unreachable->generateResponse(QStringLiteral("x"), tokenCallback([](QString) {})));
    try {
        std::rethrow_exception(refused);
    } catch (const NetworkError& e) {
        EXPECT_EQ(e.code(), QNetworkReply::ConnectionRefusedError);
        EXPECT_FALSE(e.afterReplyBegan());
    }
}

TEST_F(HostedChatModelTest, FailingCallbackEndsTheGenerationWithItsError) {
    server.chat.pieces = {"one", "two", "three"};
    int calls = 0;
    const TokenCallback failOnSecond = tokenCallback([&](QString) {
        if (++calls == 2)
            throw std::runtime_error("reader gave up");
    });
    const auto error = failureOf(model()->generateResponse(QStringLiteral("x"), failOnSecond));
    EXPECT_THROW(std::rethrow_exception(error), std::runtime_error);
    EXPECT_EQ(calls, 2);
}

TEST_F(HostedChatModelTest, ErrorStatusesCarryTheServicesMessage) {
    struct StatusCase {
        int status;
        std::string body;
        const char* expectedMessage;
    };
    const StatusCase cases[] = {
        {429, R"({"error":{"message":"Rate limit reached.","type":"requests","code":null}})",
         "Rate limit reached."},
        {500, "<html>Internal Server Error</html>", "The service answered with HTTP status 500."},
        // llama.cpp's server under "/v1".
        {400, R"({"error":{"code":400,"message":"'messages' is required","type":"invalid_request_error"}})",
         "'messages' is required"},
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.status);
        server.chat.status = c.status;
        server.chat.errorBody = c.body;
        const auto error =
            failureOf(model()->generateResponse(QStringLiteral("x"), tokenCallback([](QString) {})));
        try {
            std::rethrow_exception(error);
        } catch (const HostedAPIError& e) {
            EXPECT_EQ(e.code(), c.status);
            EXPECT_EQ(e.message(), QString::fromStdString(c.expectedMessage));
        }
    }
}

// An error inside a stream that began with 200, in each form servers use,
// fails the generation with the server's message and the code it carries.
TEST_F(HostedChatModelTest, ErrorsInsideAStreamFailTheGeneration) {
    using StreamError = HostedAPITestServer::StreamError;
    struct StreamErrorCase {
        const char* name;
        StreamError form;
        int code;
        const char* message;
    };
    const char* overContext = "the request exceeds the available context size, try increasing the context "
                              "size or enable context shift";
    const StreamErrorCase cases[] = {
        {"llama.cpp error line", StreamError::errorLine, 400, overContext},
        {"hosted error record", StreamError::dataErrorRecord, 500,
         "The server had an error while processing your request."},
        {"bare error object", StreamError::bareErrorObject, 413, overContext},
    };
    for (const StreamErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        server.chat = {};
        server.chat.roleChunk = HostedAPITestServer::RoleChunk::nullContent;
        server.chat.pieces = {"Par", "tial"};
        server.chat.streamError = c.form;
        server.chat.streamErrorCode = c.code;
        const LogCapture log;
        QStringList pieces;
        const auto error = failureOf(model()->generateResponse(
            QStringLiteral("x"), tokenCallback([&](QString piece) { pieces.append(piece); })));
        ASSERT_TRUE(error);
        try {
            std::rethrow_exception(error);
        } catch (const HostedAPIError& e) {
            EXPECT_EQ(e.code(), c.code);
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
        }
        EXPECT_EQ(pieces, (QStringList{QString(), QStringLiteral("Par"), QStringLiteral("tial")}));
        EXPECT_EQ(log.countStartingWith(QString::fromLatin1(LLMTexts::kStreamFailed), LogLevel::kFailure), 1);
    }
}

TEST_F(HostedChatModelTest, KeyFromTheEnvironmentWinsAndIsNeverLogged) {
    const LogCapture log;
    // A wrong key in the store: the service refuses it with 401.
    MemorySecretStore wrongStore;
    kavro::test::await(wrongStore.write(QStringLiteral("openai-api-key"), QStringLiteral("sk-wrong")));
    OpenAICloud refused(QString(), QString::fromStdString(server.baseURL()),
                        std::make_shared<ServiceKeyCache>(wrongStore, ServiceKey::openAI));
    const auto error = failureOf(refused.getEmbeddings(QStringLiteral("text"), 512));
    try {
        std::rethrow_exception(error);
    } catch (const HostedAPIError& e) {
        EXPECT_EQ(e.code(), 401);
        EXPECT_EQ(e.type(), QStringLiteral("invalid_request_error"));
    }

    qputenv("KAVRO_OPENAI_API_KEY", kKey);
    OpenAICloud fromEnvironment(QString(), QString::fromStdString(server.baseURL()),
                                std::make_shared<ServiceKeyCache>(wrongStore, ServiceKey::openAI));
    EXPECT_EQ(kavro::test::await(fromEnvironment.getEmbeddings(QStringLiteral("text"), 512)).size(), 1);
    qunsetenv("KAVRO_OPENAI_API_KEY");

    for (const QString& message : log.messages()) {
        EXPECT_FALSE(message.contains(QStringLiteral("sk-")));
    }
}

TEST_F(HostedChatModelTest, WithoutAKeyNoAuthorizationIsSentUntilOneIsStored) {
    server.requiredKey.clear();
    MemorySecretStore later;
    OpenAICloud model(QString(), QString::fromStdString(server.baseURL()),
                      std::make_shared<ServiceKeyCache>(later, ServiceKey::openAI));
    kavro::test::await(model.getEmbeddings(QStringLiteral("text"), 512));
    kavro::test::await(later.write(QStringLiteral("openai-api-key"), QStringLiteral("entered-later")));
    kavro::test::await(model.getEmbeddings(QStringLiteral("text"), 512));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].authorization, "");
    EXPECT_EQ(requests[1].authorization, "Bearer entered-later");
}

// The time-out is an idle one: a reply silent for longer than the limit ends
// on it before a piece arrives (a limit on the whole transfer, or none, would
// have let the stall pass and the pieces through), while a steady reply runs
// on past the limit: started before the silent one, with the same limit, it is
// still streaming when the silent one has timed out, and it then ends whole.
// The silent reply stays silent until its client has given up; the limit is
// long beside the steady reply's pauses, so a busy machine does not stretch
// one of them past it, and short beside the answer's bound of 1024 pieces, so
// the steady reply is still streaming when the silent one times out (with the
// limit a sanitizer build lengthens, the pauses lengthen too). The test does
// little while the silent reply waits out its limit: its wait allows for the
// limit.
TEST_F(HostedChatModelTest, IdleTimeoutEndsASilentReplyButNotASlowSteadyOne) {
    const std::chrono::milliseconds limit = kavro::test::forThisBuild(3s);
    const auto silentEnded = std::make_shared<std::atomic<bool>>(false);
    server.chat.pieces = {"a"};
    server.chat.pause = limit / 300;
    server.chat.repeatWhile = [silentEnded] { return !silentEnded->load(); };
    HostedAPITestServer::ChatScript silent;
    silent.pieces = {"never"};
    silent.stallWhile = [silentEnded] { return !silentEnded->load(); };
    server.chatForPrompt.emplace("silent", silent);

    int steadyPieces = 0;
    auto steadyReply = model(limit)->generateResponse(
        QStringLiteral("steady"),
        tokenCallback([&steadyPieces](QString piece) { steadyPieces += piece.isEmpty() ? 0 : 1; }));
    int silentPieces = 0;
    auto silentReply = model(limit)->generateResponse(
        QStringLiteral("silent"), tokenCallback([&silentPieces](QString) { ++silentPieces; }));

    const auto error = failureOf(std::move(silentReply), limit + 20s);
    const int piecesWhenSilentEnded = steadyPieces;
    silentEnded->store(true);
    ASSERT_TRUE(error);
    try {
        std::rethrow_exception(error);
    } catch (const NetworkError& e) {
        EXPECT_EQ(e.code(), QNetworkReply::TimeoutError);
    }
    EXPECT_EQ(silentPieces, 0);

    const QString answer = kavro::test::await(std::move(steadyReply));
    EXPECT_GT(piecesWhenSilentEnded, 0) << "the steady reply was under way when the silent one timed out";
    EXPECT_EQ(answer, QString(steadyPieces, u'a'));
    EXPECT_GE(steadyPieces, piecesWhenSilentEnded);
}

// A server that has the request and keeps even its status back past the
// limit times out as one that was reached (the user hears that it took too
// long, not that it could not be reached); one that began its answer too.
TEST_F(HostedChatModelTest, ATimeOutSaysWhetherTheServerHadTheRequest) {
    const auto gaveUp = std::make_shared<std::atomic<bool>>(false);
    HostedAPITestServer::ChatScript working;
    working.pieces = {"late"};
    working.holdStatusWhile = [gaveUp] { return !gaveUp->load(); };
    server.chatForPrompt.emplace("working", working);
    HostedAPITestServer::ChatScript stalled;
    stalled.pieces = {"late"};
    stalled.stallWhile = [gaveUp] { return !gaveUp->load(); };
    server.chatForPrompt.emplace("stalled", stalled);
    const std::chrono::milliseconds limit = kavro::test::forThisBuild(1s);

    for (const auto& [prompt, replyBegan] : {std::pair{"working", false}, std::pair{"stalled", true}}) {
        SCOPED_TRACE(prompt);
        const auto error = failureOf(
            model(limit)->generateResponse(QString::fromLatin1(prompt), tokenCallback([](QString) {})));
        ASSERT_TRUE(error);
        try {
            std::rethrow_exception(error);
        } catch (const NetworkError& e) {
            EXPECT_EQ(e.code(), QNetworkReply::TimeoutError);
            EXPECT_TRUE(e.reachedServer());
            EXPECT_EQ(e.afterReplyBegan(), replyBegan);
        } catch (...) {
            ADD_FAILURE() << "not a NetworkError";
        }
    }
    gaveUp->store(true);
}

TEST_F(HostedChatModelTest, EmbeddingsGoOneByOneInChunkOrderAndSkipEmptyReplies) {
    server.embeddings.emptyDataRequests = {2};
    const LogCapture log;
    const QList<EmbeddedChunk> pairs = kavro::test::await(model()->getEmbeddings(QString(1200, u'x'), 512));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    std::vector<qsizetype> sent;
    for (const auto& request : requests) {
        const QJsonObject body = bodyOf(request);
        EXPECT_EQ(body.keys(), (QStringList{QStringLiteral("input"), QStringLiteral("model")}));
        EXPECT_EQ(body.value(QStringLiteral("model")).toString(), QStringLiteral("text-embedding-3-small"));
        sent.push_back(body.value(QStringLiteral("input")).toString().size());
    }
    EXPECT_EQ(sent, (std::vector<qsizetype>{512, 512, 176}));

    ASSERT_EQ(pairs.size(), 2);
    EXPECT_EQ(pairs[0].embedding, (QList<double>{1, 512}));
    EXPECT_EQ(pairs[1].embedding, (QList<double>{3, 176}));
    EXPECT_EQ(pairs[1].chunk.size(), 176);
    EXPECT_TRUE(log.contains(QStringLiteral("Creating embeddings for 3 chunks..."), 5));
    EXPECT_TRUE(log.contains(QStringLiteral("Embedding chunk 2/3..."), 5));
    EXPECT_TRUE(log.contains(QStringLiteral("Done Embedding chunk 3/3"), 4));
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to embed chunk 2/3, no embeddings present in data"), 1));
    EXPECT_TRUE(log.contains(QStringLiteral("Finished creating embeddings"), 4));
}

TEST_F(HostedChatModelTest, EmbeddingsOfAnEmptyTextSendNothing) {
    const LogCapture log;
    EXPECT_TRUE(kavro::test::await(model()->getEmbeddings(QString(), 512)).isEmpty());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(log.contains(QStringLiteral("Creating embeddings for 0 chunks..."), 5));
    EXPECT_TRUE(log.contains(QStringLiteral("Finished creating embeddings"), 4));
}

TEST_F(HostedChatModelTest, AFailedEmbeddingRequestStopsTheCall) {
    server.embeddings.failingRequest = 3;
    const auto error = failureOf(model()->getEmbeddings(QString(2500, u'x'), 512)); // five chunks
    try {
        std::rethrow_exception(error);
    } catch (const HostedAPIError& e) {
        EXPECT_EQ(e.code(), 500);
    }
    EXPECT_EQ(server.requests().size(), 3u);
}

// A chunk the service (or a local server speaking its API, Ollama among
// them, or a proxy in front of either, with HTTP 413) refuses as too long is
// embedded in halves cut between words, each half its own pair; the refusal
// is logged as recovered, never as a failure.
TEST_F(HostedChatModelTest, AChunkRefusedAsTooLongIsEmbeddedInParts) {
    const QString text = QStringLiteral("Short first line.\n"
                                        "A much longer second line that the server cannot take in one pass.\n"
                                        "Short last line.");
    for (const auto tooLong :
         {HostedAPITestServer::TooLong::service, HostedAPITestServer::TooLong::localServer,
          HostedAPITestServer::TooLong::payloadTooLarge, HostedAPITestServer::TooLong::payloadTooLargeBare,
          HostedAPITestServer::TooLong::ollama, HostedAPITestServer::TooLong::ollamaBare}) {
        SCOPED_TRACE(static_cast<int>(tooLong));
        HostedAPITestServer refusing;
        refusing.embeddings.longestInput = 40;
        refusing.embeddings.tooLong = tooLong;
        const LogCapture log;
        OpenAICloud cloud(QStringLiteral("You summarise."), QString::fromStdString(refusing.baseURL()),
                          std::make_shared<ServiceKeyCache>(store, ServiceKey::openAI));
        const QList<EmbeddedChunk> pairs = kavro::test::await(cloud.getEmbeddings(text, 70));

        QStringList chunks;
        for (const EmbeddedChunk& pair : pairs) {
            chunks.append(pair.chunk);
            EXPECT_EQ(pair.embedding.value(1), double(pair.chunk.size()));
        }
        EXPECT_EQ(chunks, (QStringList{QStringLiteral("Short first line."),
                                       QStringLiteral("A much longer second line that the"),
                                       QStringLiteral("server cannot take in one pass."),
                                       QStringLiteral("Short last line.")}));
        EXPECT_EQ(refusing.requests().size(), 5u);
        EXPECT_TRUE(
            log.contains(QStringLiteral("The server refused a chunk of 66 characters as too long; embedding "
                                        "it in two parts"),
                         LogLevel::kRecoverable))
            << log.messages().join(u'\n').toStdString();
        for (const LogRecord& record : log.records())
            EXPECT_GT(record.level, LogLevel::kFailure) << record.message.toStdString();
    }
}

TEST_F(HostedChatModelTest, AnAddressThatIsNotHttpIsRefused) {
    OpenAICloud misconfigured(QString(), QStringLiteral("file:///etc/passwd"),
                              std::make_shared<ServiceKeyCache>(store, ServiceKey::openAI));
    EXPECT_THROW(kavro::test::await(misconfigured.getEmbeddings(QStringLiteral("text"), 512)),
                 InvalidServiceURLError);
    EXPECT_THROW(kavro::test::await(
                     misconfigured.generateResponse(QStringLiteral("x"), tokenCallback([](QString) {}))),
                 InvalidServiceURLError);
}

TEST_F(HostedChatModelTest, BackendHostedModelUsesItsOwnModelAndToken) {
    qunsetenv("KAVRO_KAVROAI_TOKEN");
    kavro::test::await(store.write(QStringLiteral("kavroai-token"), QStringLiteral("backend-token")));
    server.requiredKey = "backend-token";
    server.chat.pieces = {"hi"};
    KavroAICloud backend(QStringLiteral("sys"), QString::fromStdString(server.baseURL()),
                         std::make_shared<ServiceKeyCache>(store, ServiceKey::kavroAI));
    EXPECT_EQ(backend.name(), QStringLiteral("KavroAICloud"));
    EXPECT_EQ(backend.contextLimit(), 4000);

    EXPECT_EQ(
        kavro::test::await(backend.generateResponse(QStringLiteral("x"), tokenCallback([](QString) {}))),
        QStringLiteral("hi"));
    EXPECT_EQ(kavro::test::await(backend.getEmbeddings(QStringLiteral("text"), 512)).size(), 1);
    for (const auto& request : server.requests()) {
        EXPECT_TRUE(bodyOf(request)
                        .value(QStringLiteral("model"))
                        .toString()
                        .endsWith(QStringLiteral("llama-3-70b-instruct-awq")));
    }
}

} // namespace
