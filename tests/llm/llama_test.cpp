#include "foundation/log.h"
#include "llama_test_server.h"
#include "llm/llama.h"
#include "llm/llm_texts.h"
#include "llm/network_error.h"
#include "llm/sllama_client.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <thread>

using namespace kavro;
using kavro::test::llamaEvent;
using kavro::test::LlamaTestServer;
using namespace std::chrono_literals;

namespace {

QJsonObject bodyOf(const LlamaTestServer::Recorded& recorded) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(recorded.body)).object();
}

QString contentOf(const std::string& body) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(body))
        .object()
        .value(QStringLiteral("content"))
        .toString();
}

using kavro::test::failureOf;

class LlamaTest : public ::testing::Test {
protected:
    void TearDown() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    [[nodiscard]] std::shared_ptr<Llama> model(LLMModel which = LLMModel::zephyr) const {
        return std::make_shared<Llama>(which, QStringLiteral("You summarise."), server.port());
    }

    LlamaTestServer server;
};

TEST_F(LlamaTest, TakesItsNumbersFromTheModel) {
    const Llama mixtral(LLMModel::mixtral, QString());
    EXPECT_EQ(mixtral.contextLimit(), 16384);
    EXPECT_EQ(mixtral.name(), QStringLiteral("Mixtral 7bx8 v1.0 Q5"));
    EXPECT_EQ(mixtral.baseURLString(), QStringLiteral("http://127.0.0.1:24445"));
    EXPECT_EQ(Llama(LLMModel::zephyr, QString()).contextLimit(), 4068);
}

TEST_F(LlamaTest, StreamsTheFilledPromptAndPassesEveryResultOn) {
    server.setReply("/completion",
                    LlamaTestServer::Reply::events({llamaEvent(QStringLiteral("A")), llamaEvent(QString()),
                                                    llamaEvent(QStringLiteral("B"), true)}));
    QStringList pieces;
    std::vector<int> chunks;
    const QString answer = kavro::test::await(model()->generateResponse(
        QStringLiteral("Line one\nline two"), 3, chunkTokenCallback([&](QString piece, int chunk) {
            pieces.append(piece);
            chunks.push_back(chunk);
        })));

    EXPECT_EQ(answer, QStringLiteral("AB"));
    EXPECT_EQ(pieces, (QStringList{QStringLiteral("A"), QString(), QStringLiteral("B")}));
    EXPECT_EQ(chunks, (std::vector<int>{3, 3, 3}));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].path, "/completion");
    const QJsonObject body = bodyOf(requests[0]);
    EXPECT_EQ(
        body.value(QStringLiteral("prompt")).toString(),
        QStringLiteral("<|system|>\nYou summarise.\n</s>\n<|user|>\nLine one line two\n</s>\n<|assistant|>"));
}

// The last event of each generation of the server says why it stopped; a
// current server's echoed settings (object-form "logit_bias") must not cost
// the event, nor the text it carries.
TEST_F(LlamaTest, TheLastEventSaysWhetherTheAnswerWasCut) {
    struct EndCase {
        const char* name;
        const char* last;
        FinishReason expected;
    };
    const EndCase cases[] = {
        {"current, cut",
         R"({"index":0,"content":".","stop":true,"id_slot":0,"stop_type":"limit","stopping_word":"",)"
         R"("generation_settings":{"n_predict":2,"logit_bias":[{"bias":1.0,"token":15}],"mirostat_tau":5.0,)"
         R"("samplers":["top_k"],"grammar":""},"timings":{"predicted_n":2,"predicted_ms":3.5}})",
         FinishReason::length},
        {"current, whole", R"({"content":".","stop":true,"stop_type":"eos"})", FinishReason::complete},
        {"older, cut",
         R"({"content":".","stop":true,"stopped_eos":false,"stopped_limit":true,"stopped_word":false,)"
         R"("generation_settings":{"logit_bias":[[15,1]],"penalize_nl":true,"tfs_z":1.0}})",
         FinishReason::length},
        {"older, stop word",
         R"({"content":".","stop":true,"stopped_eos":false,"stopped_limit":false,"stopped_word":true})",
         FinishReason::complete},
        {"no word on it", R"({"content":".","stop":true})", FinishReason::unknown},
    };
    for (const EndCase& c : cases) {
        SCOPED_TRACE(c.name);
        server.setReply("/completion",
                        LlamaTestServer::Reply::events(
                            {llamaEvent(QStringLiteral("A")), std::string("data: ") + c.last + "\n\n"}));
        const LogCapture log;
        const GeneratedAnswer answer =
            kavro::test::await(model()->generateAnswer(QStringLiteral("x"), tokenCallback([](QString) {})));
        EXPECT_EQ(answer.text, QStringLiteral("A."));
        EXPECT_EQ(answer.finishReason, c.expected);
        EXPECT_EQ(log.contains(QStringLiteral("Answer of Zephyr 7b q5 cut off at the length limit"),
                               LogLevel::kLifecycle),
                  c.expected == FinishReason::length)
            << log.messages().join(u'\n').toStdString();
    }
}

TEST_F(LlamaTest, CompletionBodyHasFourKeysOrSixForMixtral) {
    for (const LLMModel which : allLLMModels()) {
        SCOPED_TRACE(rawValue(which));
        const QJsonObject body = model(which)->completionSettings(QStringLiteral("p")).toJson();
        QStringList expected{QStringLiteral("n_predict"), QStringLiteral("prompt"), QStringLiteral("stream"),
                             QStringLiteral("temperature")};
        if (which == LLMModel::mixtral) {
            expected << QStringLiteral("penalize_nl") << QStringLiteral("repeat_penalty");
            EXPECT_EQ(body.value(QStringLiteral("repeat_penalty")).toDouble(), 1.0);
            EXPECT_FALSE(body.value(QStringLiteral("penalize_nl")).toBool(true));
        }
        expected.sort();
        EXPECT_EQ(body.keys(), expected);
        EXPECT_EQ(body.value(QStringLiteral("temperature")).toDouble(), 0.7);
        EXPECT_EQ(body.value(QStringLiteral("n_predict")).toInt(), 1024);
        EXPECT_TRUE(body.value(QStringLiteral("stream")).toBool());
    }
}

TEST_F(LlamaTest, AnEmptyStreamGivesAnEmptyAnswerWithoutCallbacks) {
    server.setReply("/completion", LlamaTestServer::Reply::events({}));
    int calls = 0;
    EXPECT_EQ(kavro::test::await(
                  model()->generateResponse(QStringLiteral("x"), tokenCallback([&](QString) { ++calls; }))),
              QString());
    EXPECT_EQ(calls, 0);
}

TEST_F(LlamaTest, AFailingCallbackStopsReading) {
    server.setReply("/completion", LlamaTestServer::Reply::events({llamaEvent(QStringLiteral("A")),
                                                                   llamaEvent(QStringLiteral("B")),
                                                                   llamaEvent(QStringLiteral("C"), true)},
                                                                  40ms));
    QStringList pieces;
    const TokenCallback failOnSecond = tokenCallback([&](QString piece) {
        pieces.append(piece);
        if (pieces.size() == 2)
            throw std::runtime_error("caller gave up");
    });
    EXPECT_THROW(kavro::test::await(model()->generateResponse(QStringLiteral("x"), failOnSecond)),
                 std::runtime_error);
    EXPECT_EQ(pieces, (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
}

TEST_F(LlamaTest, AServerThatIsDownFailsTheCalls) {
    int port = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        port = probe.serverPort();
    }
    Llama down(LLMModel::zephyr, QString(), port);
    const auto generation =
        failureOf(down.generateResponse(QStringLiteral("x"), tokenCallback([](QString) {})));
    EXPECT_THROW(std::rethrow_exception(generation), NetworkError);
    const auto embeddings = failureOf(down.getEmbeddings(QStringLiteral("text"), 512));
    EXPECT_THROW(std::rethrow_exception(embeddings), NetworkError);
}

TEST_F(LlamaTest, EmbeddingsComeBackInChunkOrderWhateverOrderTheyFinishIn) {
    // The first chunk is answered last.
    server.setResponder("/embedding", [](const std::string& body) {
        const QString content = contentOf(body);
        std::this_thread::sleep_for(content.startsWith(u'a') ? 150ms : 10ms);
        return LlamaTestServer::Reply::json(
            200, QJsonDocument(QJsonObject{{QStringLiteral("embedding"), QJsonArray{double(content.size())}}})
                     .toJson(QJsonDocument::Compact)
                     .toStdString());
    });
    const LogCapture log;
    const QString text = QString(512, u'a') + QString(512, u'b') + QString(176, u'c');
    const QList<EmbeddedChunk> pairs = kavro::test::await(model()->getEmbeddings(text, 512));

    ASSERT_EQ(pairs.size(), 3);
    EXPECT_EQ(pairs[0], (EmbeddedChunk{QString(512, u'a'), {512}}));
    EXPECT_EQ(pairs[1], (EmbeddedChunk{QString(512, u'b'), {512}}));
    EXPECT_EQ(pairs[2], (EmbeddedChunk{QString(176, u'c'), {176}}));
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_TRUE(log.contains(QStringLiteral("Creating embeddings for 3 chunks..."), 5));
    EXPECT_TRUE(log.contains(QStringLiteral("Embedding chunk 1/3..."), 5));
    EXPECT_TRUE(log.contains(QStringLiteral("Done Embedding chunk 3/3"), 4));
    EXPECT_TRUE(log.contains(QStringLiteral("Finished creating embeddings"), 4));
}

TEST_F(LlamaTest, EmbeddingRequestsRunAFewAtATime) {
    std::atomic<int> inFlight{0};
    std::atomic<int> mostInFlight{0};
    server.setResponder("/embedding", [&](const std::string&) {
        const int now = ++inFlight;
        int seen = mostInFlight.load();
        while (now > seen && !mostInFlight.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(40ms);
        --inFlight;
        return LlamaTestServer::Reply::json(200, R"({"embedding":[1]})");
    });
    const QList<EmbeddedChunk> pairs =
        kavro::test::await(model()->getEmbeddings(QString(12 * 100, u'x'), 100));
    EXPECT_EQ(pairs.size(), 12);
    EXPECT_LE(mostInFlight.load(), Llama::kMaxConcurrentEmbeddingRequests);
    EXPECT_GE(mostInFlight.load(), 2);
}

TEST_F(LlamaTest, OneFailedEmbeddingFailsTheWholeCall) {
    server.setResponder("/embedding", [](const std::string& body) {
        if (contentOf(body).startsWith(u'b'))
            return LlamaTestServer::Reply::json(500, "{}");
        return LlamaTestServer::Reply::json(200, R"({"embedding":[1]})");
    });
    const QString text = QString(100, u'a') + QString(100, u'b') + QString(100, u'c');
    const auto error = failureOf(model()->getEmbeddings(text, 100));
    EXPECT_THROW(std::rethrow_exception(error), sllama::SLlamaClientError);
}

TEST_F(LlamaTest, EmbeddingsOfAnEmptyTextSendNothing) {
    const LogCapture log;
    EXPECT_TRUE(kavro::test::await(model()->getEmbeddings(QString(), 512)).isEmpty());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(log.contains(QStringLiteral("Creating embeddings for 0 chunks..."), 5));
    EXPECT_TRUE(log.contains(QStringLiteral("Finished creating embeddings"), 4));
}

} // namespace
