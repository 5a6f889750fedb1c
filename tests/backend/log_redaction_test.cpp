// What leaves the machine in a bug report's log: no keys, tokens or e-mail addresses.

#include "backend/log_redaction.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

struct RedactionCase {
    const char* input;
    const char* expected;
};

class Redaction : public ::testing::TestWithParam<RedactionCase> {};

TEST_P(Redaction, TakesTheSecretAndKeepsItsName) {
    EXPECT_EQ(redactSecrets(QString::fromUtf8(GetParam().input)).toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Logs, Redaction,
    ::testing::Values(
        RedactionCase{"Authorization: Bearer abc.def-ghi", "Authorization: [REDACTED]"},
        RedactionCase{"sent with bearer eyJhbGciOiJIUzI1NiJ9", "sent with bearer [REDACTED]"},
        RedactionCase{"apikey=anon-123 next", "apikey=[REDACTED] next"},
        RedactionCase{R"({"access_token":"tok-1","refresh_token": "r-2","user":"u"})",
                      R"({"access_token":"[REDACTED]","refresh_token": "[REDACTED]","user":"u"})"},
        RedactionCase{"password: hunter2", "password: [REDACTED]"},
        RedactionCase{"kavro://auth-callback?state=s1&code=c2",
                      "kavro://auth-callback?state=[REDACTED]&code=[REDACTED]"},
        RedactionCase{"GET /search?q=kavro&email=ada%40example.com&page=2",
                      "GET /search?q=kavro&email=[REDACTED]&page=2"},
        RedactionCase{"open https://x.test/?to=ada@example.com", "open https://x.test/?to=[REDACTED]"},
        RedactionCase{"key sk-abcdefghijklmnopqrstuvwx in use", "key [REDACTED] in use"},
        RedactionCase{"jwt eyJhbGciOi.eyJzdWIiOiIx.sig_nature here", "jwt [REDACTED] here"},
        // Ordinary lines stay as they are.
        RedactionCase{"Function returned code 500 with response", "Function returned code 500 with response"},
        RedactionCase{"Summary 42 saved for ada (2 tokens left)",
                      "Summary 42 saved for ada (2 tokens left)"}));

} // namespace
} // namespace kavro
