#include "foundation/log.h"
#include "foundation/view_appropriate_error.h"
#include "llama_test_server.h"
#include "llm/llama_wire_format.h"
#include "llm/network_error.h"
#include "llm/sllama_client.h"
#include "support/test_support.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace kavro;
using namespace kavro::sllama;
using kavro::test::LlamaTestServer;

namespace {

std::string streamEvent(const QString& content, bool stop = false, const char* lineEnd = "\n") {
    const QJsonObject object{{QStringLiteral("content"), content}, {QStringLiteral("stop"), stop}};
    return "data: " + QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + lineEnd + lineEnd;
}

struct Collected {
    QStringList contents;
    std::exception_ptr error;
};

QCoro::Task<Collected> collect(QCoro::AsyncGenerator<CompletionResult> events) {
    Collected collected;
    try {
        QCORO_FOREACH(const CompletionResult& result, events) {
            collected.contents.append(result.content);
        }
    } catch (...) {
        collected.error = std::current_exception();
    }
    co_return collected;
}

// Reads one result, then drops the stream.
QCoro::Task<QString> firstContent(QCoro::AsyncGenerator<CompletionResult> events) {
    QString content;
    {
        auto stream = std::move(events);
        auto it = co_await stream.begin();
        if (it != stream.end())
            content = (*it).content;
    }
    co_return content;
}

template <typename Error>
void expectError(const std::exception_ptr& error, const std::function<void(const Error&)>& check = {}) {
    ASSERT_TRUE(error);
    try {
        std::rethrow_exception(error);
    } catch (const Error& e) {
        if (check)
            check(e);
    } catch (const std::exception& other) {
        ADD_FAILURE() << "unexpected error: " << other.what();
    }
}

void expectCase(const std::exception_ptr& error, SLlamaClientErrorCase expected) {
    expectError<SLlamaClientError>(error,
                                   [&](const SLlamaClientError& e) { EXPECT_EQ(e.errorCase(), expected); });
}

using kavro::test::failureOf;

int closedPort() {
    QTcpServer server;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost));
    return server.serverPort();
}

Request<CompletionResult> streamedCompletion() {
    return LlamaRequests::completion(
        CompletionSettings{.prompt = QStringLiteral("Hello"), .n_predict = 8, .stream = true});
}

class SLlamaClientTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Replies and stream sessions are released through the event loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    [[nodiscard]] QString base() const { return QString::fromStdString(server.baseURL()); }

    LlamaTestServer server;
    std::shared_ptr<QNetworkAccessManager> session = std::make_shared<QNetworkAccessManager>();
    Client client{base(), session};
};

// --- one request, one reply ---------------------------------------------------

TEST_F(SLlamaClientTest, RequestSendsJsonAndDecodesTheReply) {
    server.setReply("/embedding",
                    LlamaTestServer::Reply::json(200, R"({"embedding":[0.25,-1],"extra":true})"));
    const EmbeddingResults result = test::await(
        client.request(LlamaRequests::embedding(EmbeddingSettings{QStringLiteral("héllo\nworld")})));
    EXPECT_EQ(result.embedding, (QList<double>{0.25, -1.0}));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/embedding");
    EXPECT_EQ(requests[0].contentType, "application/json");
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(requests[0].body)).object(),
              (QJsonObject{{QStringLiteral("content"), QStringLiteral("héllo\nworld")}}));
}

TEST_F(SLlamaClientTest, RequestAcceptsOnlyStatus200) {
    for (const int status : {201, 204, 404, 500}) {
        server.setReply("/embedding", LlamaTestServer::Reply::json(status, R"({"embedding":[1]})"));
        expectCase(failureOf(client.request(LlamaRequests::embedding({QStringLiteral("x")}))),
                   SLlamaClientErrorCase::invalidURLResponse);
    }
}

TEST_F(SLlamaClientTest, AnUndecodableReplyCarriesItsWholeBody) {
    for (const std::string body : {R"({"embeddings":[1,2]})", R"({"embedding":null})", "not json"}) {
        server.setReply("/embedding", LlamaTestServer::Reply::json(200, body));
        expectError<SLlamaClientError>(
            failureOf(client.request(LlamaRequests::embedding({QStringLiteral("x")}))),
            [&](const SLlamaClientError& error) {
                EXPECT_EQ(error.errorCase(), SLlamaClientErrorCase::invalidModel);
                EXPECT_EQ(error.content(), QByteArray::fromStdString(body));
                EXPECT_FALSE(error.decodingError().isEmpty());
            });
    }
}

TEST_F(SLlamaClientTest, ARequestWithoutBodyStillDeclaresJson) {
    server.setReply("/embedding", LlamaTestServer::Reply::json(200, R"({"embedding":[]})"));
    (void)test::await(
        client.request(Request<EmbeddingResults>{QStringLiteral("/embedding"), HTTPMethod::get()}));
    (void)test::await(
        client.request(Request<EmbeddingResults>{QStringLiteral("/embedding"), HTTPMethod::delete_()}));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[1].method, "DELETE");
    for (const auto& request : requests) {
        EXPECT_TRUE(request.body.empty());
        EXPECT_EQ(request.contentType, "application/json");
    }
}

TEST_F(SLlamaClientTest, TheBaseAddressGivesOnlySchemeHostAndPort) {
    server.setReply("/embedding", LlamaTestServer::Reply::json(200, R"({"embedding":[1]})"));
    const Client withFolder(base() + QStringLiteral("/folder/sub?key=1#part"), session);
    (void)test::await(withFolder.request(LlamaRequests::embedding({QStringLiteral("x")})));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].path, "/embedding");
}

TEST(SLlamaClientError, UsersSeeItAsAPlatformErrorWithItsCase) {
    const ViewAppropriateError shown =
        ViewAppropriateError::wrapping(ViewAppropriateError::Kind::chatGenerationFailed,
                                       SLlamaClientError(SLlamaClientErrorCase::invalidURLResponse));
    EXPECT_EQ(shown.errorDescription(), "There was an error chatting with Kavro. Please try again. (600-2)");
    EXPECT_EQ(SLlamaClientError::invalidModel({}, {}).code(), 0);
    EXPECT_EQ(SLlamaClientError(SLlamaClientErrorCase::invalidBaseURL).code(), 1);
}

TEST(SLlamaPrepareRequest, BuildsTheRequestOrRefusesTheAddress) {
    const PreparedRequest prepared =
        prepareRequest(QStringLiteral("http://127.0.0.1:24445/folder"), QStringLiteral("/completion"),
                       HTTPMethod::post(Payload::body(EmbeddingSettings{"a"})));
    EXPECT_EQ(prepared.request.url(), QUrl(QStringLiteral("http://127.0.0.1:24445/completion")));
    EXPECT_EQ(prepared.request.header(QNetworkRequest::ContentTypeHeader).toString(), "application/json");
    EXPECT_EQ(prepared.request.transferTimeout(), 30'000);
    EXPECT_EQ(prepared.verb, "POST");
    EXPECT_EQ(prepared.body, R"({"content":"a"})");

    for (const char* bad :
         {"", "not a url", "ftp://127.0.0.1:1", "127.0.0.1:24445", "http://", "file:///tmp/x"}) {
        try {
            (void)prepareRequest(QString::fromUtf8(bad), QStringLiteral("/completion"), HTTPMethod::get());
            ADD_FAILURE() << "accepted " << bad;
        } catch (const SLlamaClientError& error) {
            EXPECT_EQ(error.errorCase(), SLlamaClientErrorCase::invalidBaseURL) << bad;
        }
    }
    EXPECT_THROW((void)prepareRequest(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("completion"),
                                      HTTPMethod::get()),
                 SLlamaClientError);
    // A body JSON cannot hold fails the preparation with the encoder's error.
    EXPECT_THROW((void)prepareRequest(
                     QStringLiteral("http://127.0.0.1:1"), QStringLiteral("/completion"),
                     HTTPMethod::post(Payload::body(CompletionSettings{.temperature = std::nan("")}))),
                 JsonRecordEncodingError);
}

TEST_F(SLlamaClientTest, AnInvalidBaseAddressFailsTheStreamOnItsFirstRead) {
    const Client invalid(QStringLiteral("not a url"), session);
    auto events = invalid.stream(streamedCompletion()); // returns normally
    const Collected collected = test::await(collect(std::move(events)));
    EXPECT_TRUE(collected.contents.isEmpty());
    expectCase(collected.error, SLlamaClientErrorCase::invalidBaseURL);
    expectCase(failureOf(invalid.request(LlamaRequests::embedding({QStringLiteral("x")}))),
               SLlamaClientErrorCase::invalidBaseURL);
}

TEST_F(SLlamaClientTest, ARefusedConnectionIsANetworkError) {
    const Client nobody(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()), session);
    expectError<NetworkError>(failureOf(nobody.request(LlamaRequests::embedding({QStringLiteral("x")}))));
    expectError<NetworkError>(test::await(collect(nobody.stream(streamedCompletion()))).error);
}

// --- streamed replies ---------------------------------------------------------

TEST_F(SLlamaClientTest, AStreamYieldsEveryEventWhateverTheReads) {
    const std::string split = streamEvent(QStringLiteral("Hel"));
    const std::string unicode = streamEvent(QStringLiteral("é日👨"));
    const auto insideUtf8 = unicode.find("\xE6\x97\xA5") + 1; // inside the bytes of 日
    server.setReply("/completion", LlamaTestServer::Reply::events({
                                       split.substr(0, 12),
                                       split.substr(12),
                                       streamEvent(QStringLiteral("lo")) + streamEvent(QStringLiteral(" wo")),
                                       unicode.substr(0, insideUtf8),
                                       unicode.substr(insideUtf8),
                                       ": keep-alive\n\ndata: {broken\n\n" +
                                           std::string(R"(data: {"content":"no stop"})") + "\n\n",
                                       streamEvent(QStringLiteral("say data: hi"), false, "\r\n"),
                                       streamEvent(QString(), true),
                                       streamEvent(QStringLiteral("after the end")),
                                   }));
    const Collected collected = test::await(collect(client.stream(streamedCompletion())));
    EXPECT_FALSE(collected.error);
    EXPECT_EQ(collected.contents, (QStringList{"Hel", "lo", " wo", "é日👨", "say data: hi", ""}));

    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].contentType, "application/json");
    EXPECT_EQ(QJsonDocument::fromJson(QByteArray::fromStdString(server.requests()[0].body)).object(),
              QJsonDocument::fromJson(R"({"prompt":"Hello","n_predict":8,"stream":true})").object());
}

TEST_F(SLlamaClientTest, TheDoneMarkerEndsAStream) {
    server.setReply("/completion",
                    LlamaTestServer::Reply::events({streamEvent(QStringLiteral("a")) + "data: [DONE]\n\n" +
                                                    streamEvent(QStringLiteral("b"))}));
    const Collected collected = test::await(collect(client.stream(streamedCompletion())));
    EXPECT_FALSE(collected.error);
    EXPECT_EQ(collected.contents, QStringList{"a"});
}

TEST_F(SLlamaClientTest, AWholeJsonReplyReadsAsOneResult) {
    server.setReply("/completion", LlamaTestServer::Reply::json(200, R"({"content":"whole","stop":false})"));
    const Collected collected = test::await(collect(client.stream(streamedCompletion())));
    EXPECT_FALSE(collected.error);
    EXPECT_EQ(collected.contents, QStringList{"whole"});
}

TEST_F(SLlamaClientTest, AStreamWithAnErrorStatusFails) {
    for (const bool streamed : {false, true}) {
        LlamaTestServer::Reply reply =
            streamed ? LlamaTestServer::Reply::events({streamEvent(QStringLiteral("x"), true)})
                     : LlamaTestServer::Reply::json(500, R"({"content":"x","stop":true})");
        reply.status = 500;
        server.setReply("/completion", reply);
        const Collected collected = test::await(collect(client.stream(streamedCompletion())));
        EXPECT_TRUE(collected.contents.isEmpty());
        expectCase(collected.error, SLlamaClientErrorCase::invalidURLResponse);
    }
}

TEST_F(SLlamaClientTest, AReaderThatStopsEarlyCancelsTheTransfer) {
    LlamaTestServer::Reply endless = LlamaTestServer::Reply::events({streamEvent(QStringLiteral("tick"))});
    endless.endless = true;
    server.setReply("/completion", endless);
    EXPECT_EQ(test::await(firstContent(client.stream(streamedCompletion()))), "tick");
    test::waitUntil([&] { return server.clientDisconnected(); });
    EXPECT_LT(server.endlessWrites(), 1000);
}

TEST_F(SLlamaClientTest, AStartedStreamReportsThroughItsCallbacks) {
    server.setReply("/completion", LlamaTestServer::Reply::events({streamEvent(QStringLiteral("a")),
                                                                   streamEvent(QStringLiteral("b"), true)}));
    auto stream = client.makeStream(streamedCompletion());
    EXPECT_EQ(stream->status(), ClientStream<CompletionResult>::StreamStatus::none);
    QStringList contents;
    int finished = 0;
    stream->didReceiveModel = [&](ClientStream<CompletionResult>&, CompletionResult result) {
        contents.append(result.content);
    };
    stream->didFinish = [&](ClientStream<CompletionResult>& self, std::exception_ptr error) {
        EXPECT_EQ(&self, stream.get());
        EXPECT_FALSE(error);
        ++finished;
    };

    const LogCapture log;
    testing::internal::CaptureStdout();
    stream->start();
    stream->start(); // a second, independent transfer
    test::waitUntil([&] { return finished == 2; });
    const std::string trace = testing::internal::GetCapturedStdout();

    contents.sort();
    EXPECT_EQ(contents, (QStringList{"a", "a", "b", "b"}));
    EXPECT_EQ(stream->status(), ClientStream<CompletionResult>::StreamStatus::finished);
    // The end of each stream goes to the log, not to standard output.
    EXPECT_EQ(trace, "");
    EXPECT_EQ(log.count(QStringLiteral("task complete"), LogLevel::kDetail), 2);
    EXPECT_EQ(server.requests().size(), 2u);
}

// A request the server cannot serve: within a 200 stream it says so in an
// "error: " line (a prompt over the context size) or in an error record; a
// final event that does not decode must not pass for a normal end either.
TEST_F(SLlamaClientTest, ErrorsInsideAStreamEndItWithTheServersMessage) {
    struct StreamCase {
        const char* name;
        std::string last;
        SLlamaClientErrorCase expectedCase;
        int expectedStatus;
        const char* expectedMessage;
    };
    const std::string overContext =
        R"({"code":400,"message":"the request exceeds the available context size, try increasing the )"
        R"(context size or enable context shift","type":"invalid_request_error"})";
    const StreamCase cases[] = {
        {"error line", "error: " + overContext + "\n\n", SLlamaClientErrorCase::serverError, 400,
         "the request exceeds the available context size, try increasing the context size or enable context "
         "shift"},
        {"error record",
         R"(data: {"error":{"code":500,"message":"slot unavailable","type":"server_error"}})"
         "\n\n",
         SLlamaClientErrorCase::serverError, 500, "slot unavailable"},
        {"undecodable final event",
         R"(data: {"content":7,"stop":true})"
         "\n\n",
         SLlamaClientErrorCase::invalidModel, -1, ""},
    };
    for (const StreamCase& c : cases) {
        SCOPED_TRACE(c.name);
        server.setReply("/completion",
                        LlamaTestServer::Reply::events({streamEvent(QStringLiteral("x")), c.last}));
        const LogCapture log;
        const Collected collected = test::await(collect(client.stream(streamedCompletion())));
        EXPECT_EQ(collected.contents, QStringList{"x"});
        expectError<SLlamaClientError>(collected.error, [&](const SLlamaClientError& error) {
            EXPECT_EQ(error.errorCase(), c.expectedCase);
            EXPECT_EQ(error.httpStatus(), c.expectedStatus);
            EXPECT_EQ(error.serverMessage(), QString::fromUtf8(c.expectedMessage));
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QString::fromUtf8(c.expectedMessage)));
        });
        EXPECT_EQ(log.countStartingWith(QStringLiteral("Error: "), LogLevel::kFailure), 1);
    }
}

// The status and the server's own message reach the caller and the log.
TEST_F(SLlamaClientTest, ARefusalCarriesTheStatusAndTheServersMessage) {
    const std::string loading =
        R"({"error":{"code":503,"message":"Loading model","type":"unavailable_error"}})";
    const std::string notSupported =
        R"({"error":{"code":501,"message":"This server does not support completions. Start it without )"
        R"(`--embeddings`","type":"not_supported_error"}})";
    struct RefusalCase {
        int status;
        std::string body;
        const char* message;
    };
    const RefusalCase cases[] = {
        {503, loading, "Loading model"},
        {501, notSupported, "This server does not support completions. Start it without `--embeddings`"},
        {500, "<html>oops</html>", ""},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.status);
        const auto check = [&](const SLlamaClientError& error) {
            EXPECT_EQ(error.errorCase(), SLlamaClientErrorCase::invalidURLResponse);
            EXPECT_EQ(error.httpStatus(), c.status);
            EXPECT_EQ(error.serverMessage(), QString::fromUtf8(c.message));
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(QStringLiteral("(%1)").arg(c.status)));
        };
        const LogCapture log;
        server.setReply("/completion", LlamaTestServer::Reply::json(c.status, c.body));
        expectError<SLlamaClientError>(test::await(collect(client.stream(streamedCompletion()))).error,
                                       check);
        server.setReply("/embedding", LlamaTestServer::Reply::json(c.status, c.body));
        expectError<SLlamaClientError>(
            failureOf(client.request(LlamaRequests::embedding({QStringLiteral("x")}))), check);
        EXPECT_EQ(
            log.countStartingWith(
                QStringLiteral("Error: The local model server answered with an error (%1)").arg(c.status),
                LogLevel::kFailure),
            1);
        // A refused request is the caller's to call a failure.
        EXPECT_EQ(log.countStartingWith(
                      QStringLiteral("The local model server answered with an error (%1)").arg(c.status),
                      LogLevel::kDetail),
                  1);
    }
}

} // namespace
