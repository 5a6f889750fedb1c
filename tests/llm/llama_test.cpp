#include "foundation/log.h"
#include "llama_test_server.h"
#include "llm/llama.h"
#include "llm/llm.h"
#include "llm/llm_texts.h"
#include "llm/network_error.h"
#include "llm/sllama_client.h"
#include "scripted_model.h"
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

// The requests to `path` among those the server saw.
std::vector<LlamaTestServer::Recorded> requestsTo(const LlamaTestServer& server, const std::string& path) {
    std::vector<LlamaTestServer::Recorded> found;
    for (const auto& request : server.requests()) {
        if (request.path == path)
            found.push_back(request);
    }
    return found;
}

// A current server as far as sizes go: its context from "/props", and a
// tokenizer that makes one token of every `charactersPerToken` characters
// (UTF-16 units), plus the start token when asked.
void scriptSizes(LlamaTestServer& server, int contextSize, int charactersPerToken) {
    server.setResponder("/props", [contextSize](const std::string&) {
        return LlamaTestServer::Reply::json(
            200, R"({"default_generation_settings":{"n_ctx":)" + std::to_string(contextSize) +
                     R"(,"n_predict":-1,"temperature":0.8},"total_slots":1,"build_info":"b4747-c392e509"})");
    });
    server.setResponder(
        "/tokenize", kavro::test::tokenizer([charactersPerToken](const QString& content, bool addSpecial) {
            return (content.size() + charactersPerToken - 1) / charactersPerToken + (addSpecial ? 1 : 0);
        }));
}

// A current server whose tokenizer falls back to bytes, as small
// vocabularies do: a Latin word is a token or two, a Japanese character
// three (test::byteFallbackTokens), and a prompt one more.
void scriptByteFallbackSizes(LlamaTestServer& server, int contextSize) {
    server.setResponder("/props", [contextSize](const std::string&) {
        return LlamaTestServer::Reply::json(
            200, R"({"default_generation_settings":{"n_ctx":)" + std::to_string(contextSize) +
                     R"(,"n_predict":-1},"total_slots":1,"build_info":"b4747-c392e509"})");
    });
    server.setResponder("/tokenize", kavro::test::tokenizer([](const QString& content, bool addSpecial) {
                            return kavro::test::byteFallbackTokens(content) + (addSpecial ? 1 : 0);
                        }));
}

bool exceedsContext(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const LLMError& e) {
        return e.errorCase() == LLMErrorCase::promptExceedsContext && e.errorPrefix() == 150 &&
               e.errorCode() == 1;
    } catch (...) {
        return false;
    }
}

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

    const auto requests = requestsTo(server, "/completion");
    ASSERT_EQ(requests.size(), 1u);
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
    EXPECT_EQ(requestsTo(server, "/embedding").size(), 3u);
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

// The server drops the start of a prompt that its context cannot hold (the
// system prompt first) and answers all the same, saying so in its last event.
TEST_F(LlamaTest, ATruncatedPromptFailsWithItsSizes) {
    server.setReply("/completion",
                    LlamaTestServer::Reply::events(
                        {llamaEvent(QStringLiteral("Hello")),
                         R"(data: {"index":0,"content":"","stop":true,"id_slot":0,"stop_type":"eos",)"
                         R"("tokens_evaluated":2049,"truncated":true,"timings":{"predicted_n":2}})"
                         "\n\n"}));
    const LogCapture log;
    const auto error =
        failureOf(model()->generateResponse(QString(200, u'w'), tokenCallback([](QString) {})));
    EXPECT_TRUE(exceedsContext(error));
    EXPECT_TRUE(log.contains(QStringLiteral("The prompt for Zephyr 7b q5 was truncated by the server: 259 "
                                            "characters, 2049 tokens evaluated, 2 predicted, context -1"),
                             LogLevel::kFailure))
        << log.messages().join(u'\n').toStdString();
}

// Counted by the server, a prompt that cannot fit with its answer is never sent.
TEST_F(LlamaTest, APromptThatCannotFitWithItsAnswerIsNotSent) {
    scriptSizes(server, 4096, 4);
    server.setReply("/completion", LlamaTestServer::Reply::events({llamaEvent(QStringLiteral("ok"), true)}));
    // The filled template adds 59 characters: 3,071 tokens and the start
    // token leave exactly 1,024 for the answer.
    const QString fits(4 * 3071 - 59, u'w');
    const QString tooLong = fits + QStringLiteral("wwww");
    EXPECT_EQ(kavro::test::await(model()->generateResponse(fits, tokenCallback([](QString) {}))),
              QStringLiteral("ok"));

    const LogCapture log;
    EXPECT_TRUE(exceedsContext(failureOf(model()->generateResponse(tooLong, tokenCallback([](QString) {})))));
    EXPECT_EQ(requestsTo(server, "/completion").size(), 1u);
    EXPECT_TRUE(log.contains(QStringLiteral("The prompt for Zephyr 7b q5 does not fit the server's context: "
                                            "3073 tokens (12288 characters) and an answer of 1024 in 4096"),
                             LogLevel::kFailure))
        << log.messages().join(u'\n').toStdString();
}

// Chunks are sized from the server's real context less the filled template
// and the answer, at the rate the server tokenizes the content, with a tenth
// to spare; a server that says nothing of either gets the model's numbers.
TEST_F(LlamaTest, ChunksAreSizedFromTheServersContextAndTokens) {
    const auto prompt = QStringLiteral("You summarise.");
    // The zephyr template around "You summarise." and an empty text: 59
    // characters, 16 tokens of four with the start token.
    const qsizetype frame =
        sllama::PromptProcessor::process(promptTemplate(LLMModel::zephyr), prompt, QString()).size();
    ASSERT_EQ(frame, 59);
    const QString content(8000, u'c');
    struct Case {
        const char* name;
        int contextSize;
        int charactersPerToken; // 0: no "/props" and no "/tokenize"
        int expected;
    };
    const Case cases[] = {
        // (4096 - 16 - 1024) tokens of four characters, less a tenth.
        {"prose", 4096, 4, 2750},
        // One character per token: a quarter as many characters fit (the
        // template is 60 tokens then).
        {"dense text", 4096, 1, 677},
        // Never more than the model's own limit.
        {"a larger context", 8192, 4, 4068},
        // The model's context (4,068) and a four-character estimate of the template.
        {"a server that says nothing", 0, 0, 2725},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LlamaTestServer sized;
        if (c.charactersPerToken > 0)
            scriptSizes(sized, c.contextSize, c.charactersPerToken);
        Llama llama(LLMModel::zephyr, prompt, sized.port());
        EXPECT_EQ(kavro::test::await(llama.chunkTokenLimit(content)), c.expected);
    }
}

// A page of English with a Japanese passage: one rate of characters per
// token for the whole page would make the windows over the passage far too
// long for the context. Counted window by window, every prompt fits, and the
// page is summarised whole.
TEST_F(LlamaTest, APageWhoseDensityVariesIsSummarisedInWindowsThatFit) {
    scriptByteFallbackSizes(server, 4096);
    server.setReply("/completion", LlamaTestServer::Reply::events({llamaEvent(QStringLiteral("ok"), true)}));
    QString text;
    for (int i = 0; i < 150; ++i)
        text += QStringLiteral("Floating wind farm %1 has delivered power for several years. ").arg(i);
    for (int i = 0; i < 120; ++i)
        text += QStringLiteral(
                    "\u6D6E\u4F53\u5F0F\u6D0B\u4E0A\u98A8\u529B\u767A\u96FB\u6240%1\u306F"
                    "\u6570\u5E74\u9593\u3001\u96FB\u529B\u3092\u4F9B\u7D66\u3057\u3066\u304D\u305F\u3002")
                    .arg(i);
    for (int i = 150; i < 250; ++i)
        text += QStringLiteral("Floating wind farm %1 has delivered power for several years. ").arg(i);
    text = text.trimmed();
    ASSERT_GT(text.size(), 15000);

    const LLM llm(model());
    const auto packets = kavro::test::await(llm.chunkAndProcess(text, 0, StopFlag(), {}));
    const auto completions = requestsTo(server, "/completion");
    ASSERT_EQ(static_cast<std::size_t>(packets.size()), completions.size());
    ASSERT_GT(packets.size(), 4);
    for (const auto& completion : completions) {
        const QString prompt = bodyOf(completion).value(QStringLiteral("prompt")).toString();
        EXPECT_LE(kavro::test::byteFallbackTokens(prompt) + 1 + Llama::kAnswerTokens, 4096)
            << prompt.toStdString();
    }
    EXPECT_TRUE(packets.front().chunk.startsWith(QStringLiteral("Floating wind farm 0 ")));
    EXPECT_TRUE(
        packets.back().chunk.endsWith(QStringLiteral("farm 249 has delivered power for several years.")));
}

// The server refuses an embedding input longer than its micro-batch (or, as
// text-embedding servers and proxies do, its body as too large, with HTTP
// 413, with or without a message); only that chunk is embedded again, in
// halves cut between words.
TEST_F(LlamaTest, AChunkRefusedAsTooLongIsEmbeddedInParts) {
    const struct {
        const char* name;
        int status;
        std::string body;
    } refusals[] = {
        {"longer than the micro-batch", 500,
         R"({"error":{"code":500,"message":"input is too large to process. increase the physical )"
         R"(batch size","type":"server_error"}})"},
        {"payload too large", 413, R"({"error":{"code":413,"message":"Payload Too Large"}})"},
        {"payload too large, no body", 413, ""},
        {"payload too large, a proxy's page", 413, "<html><body>413 Request Entity Too Large</body></html>"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        server.setResponder("/embedding", [&refusal](const std::string& body) {
            const QString content = contentOf(body);
            if (content.size() > 40)
                return LlamaTestServer::Reply::json(refusal.status, refusal.body);
            return LlamaTestServer::Reply::json(
                200,
                QJsonDocument(QJsonObject{{QStringLiteral("embedding"), QJsonArray{double(content.size())}}})
                    .toJson(QJsonDocument::Compact)
                    .toStdString());
        });
        const LogCapture log;
        const std::size_t before = requestsTo(server, "/embedding").size();
        const QString text =
            QStringLiteral("Short first line.\n"
                           "A much longer second line that the server cannot take in one pass.\n"
                           "Short last line.");
        const QList<EmbeddedChunk> pairs = kavro::test::await(model()->getEmbeddings(text, 70));

        QStringList chunks;
        for (const EmbeddedChunk& pair : pairs) {
            chunks.append(pair.chunk);
            EXPECT_EQ(pair.embedding, QList<double>{double(pair.chunk.size())});
        }
        EXPECT_EQ(chunks, (QStringList{QStringLiteral("Short first line."),
                                       QStringLiteral("A much longer second line that the"),
                                       QStringLiteral("server cannot take in one pass."),
                                       QStringLiteral("Short last line.")}));
        EXPECT_EQ(requestsTo(server, "/embedding").size() - before, 5u);
        EXPECT_TRUE(
            log.contains(QStringLiteral("The server refused a chunk of 66 characters as too long; embedding "
                                        "it in two parts"),
                         LogLevel::kRecoverable))
            << log.messages().join(u'\n').toStdString();
        // A refusal taken care of is no failure.
        for (const LogRecord& record : log.records())
            EXPECT_GT(record.level, LogLevel::kFailure) << record.message.toStdString();
    }
    const QString text = QStringLiteral("Short first line.\n"
                                        "A much longer second line that the server cannot take in one pass.\n"
                                        "Short last line.");

    // Any other refusal fails the call.
    server.setResponder("/embedding", [](const std::string&) {
        return LlamaTestServer::Reply::json(500, R"({"error":{"code":500,"message":"model crashed"}})");
    });
    EXPECT_THROW(std::rethrow_exception(failureOf(model()->getEmbeddings(text, 70))),
                 sllama::SLlamaClientError);
}

TEST_F(LlamaTest, EmbeddingsOfAnEmptyTextSendNothing) {
    const LogCapture log;
    EXPECT_TRUE(kavro::test::await(model()->getEmbeddings(QString(), 512)).isEmpty());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(log.contains(QStringLiteral("Creating embeddings for 0 chunks..."), 5));
    EXPECT_TRUE(log.contains(QStringLiteral("Finished creating embeddings"), 4));
}

} // namespace
