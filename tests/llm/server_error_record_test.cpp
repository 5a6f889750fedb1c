// Which refusals of a model server say that an input is too long to embed in
// one pass, so that it is embedded in halves rather than failing the call:
// every server's wording, read from the records servers really send, and
// nothing else.

#include "llm/server_error_record.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

TEST(ServerErrorRecord, RefusalsOfAnInputTooLongInEveryServersWords) {
    const struct {
        const char* what;
        int status;
        const char* body;
        bool tooLong;
    } rows[] = {
        {"llama.cpp, longer than its micro-batch", 500,
         R"({"error":{"code":500,"message":"input is too large to process. increase the physical batch size",)"
         R"("type":"server_error"}})",
         true},
        {"llama.cpp, longer than its context", 500,
         R"({"error":{"code":500,"message":"input is larger than the max context size. skipping",)"
         R"("type":"server_error"}})",
         true},
        {"the hosted service", 400,
         R"({"error":{"message":"This model's maximum context length is 8192 tokens, however you requested )"
         R"(9000 tokens (9000 in your prompt; 0 for the completion).","type":"invalid_request_error"}})",
         true},
        {"Ollama until 2024", 400, R"({"error":"input length exceeds maximum context length"})", true},
        {"Ollama's own API", 400, R"({"error":"the input length exceeds the context length"})", true},
        {"Ollama's chat-completion API", 400,
         R"({"error":{"message":"the input length exceeds the context length","type":"invalid_request_error",)"
         R"("param":null,"code":null}})",
         true},
        {"a body too large", 413, R"({"error":{"code":413,"message":"Payload Too Large"}})", true},
        {"a server that failed", 500, R"({"error":{"code":500,"message":"model crashed"}})", false},
        {"a request the server does not take", 400,
         R"({"error":{"message":"'input' must be a string or a list of strings","type":"invalid_request_error"}})",
         false},
        {"an unknown model", 404, R"({"error":"model \"nomic-embed-text\" not found, try pulling it first"})",
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const std::optional<ServerErrorRecord> record = ServerErrorRecord::read(QByteArray(row.body));
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ(ServerErrorRecord::refusesAsTooLong(record->code.value_or(row.status), record->message),
                  row.tooLong)
            << record->message.toStdString();
    }
}

} // namespace
} // namespace kavro
