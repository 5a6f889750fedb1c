#include "foundation/log.h"
#include "llm/json_codec.h"
#include "llm/llama_wire_format.h"
#include "llm/llm_texts.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kavro;
using namespace kavro::sllama;

namespace {

QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

QStringList sortedKeys(const QJsonObject& object) {
    QStringList keys = object.keys();
    keys.sort();
    return keys;
}

CompletionSettings everySetting() {
    return CompletionSettings{
        .prompt = QStringLiteral("p"),
        .temperature = 0.7,
        .top_k = 40,
        .top_p = 0.9,
        .n_predict = 1024,
        .n_keep = 5,
        .stream = true,
        .stop = QStringList{QStringLiteral("</s>")},
        .tfs_z = 1.0,
        .typical_p = 1.0,
        .repeat_penalty = 1.1,
        .repeat_last_n = 64,
        .penalize_nl = false,
        .presence_penalty = 0.5,
        .frequency_penalty = 0.25,
        .mirostat = 2,
        .mirostat_tau = 5,
        .mirostat_eta = 0.1,
        .grammer = QStringLiteral("root ::= \"yes\""),
        .seed = -1,
        .ignore_eos = false,
        .logit_bias = QList<QList<qint64>>{{15043, -1}},
        .n_probs = 3,
        .image_data = QStringList{QStringLiteral("aGk=")},
        .slot_id = 0,
        .cache_prompt = true,
        .system_prompt = CompletionSettings::SystemPrompt{QStringLiteral("s"), QStringLiteral("User:"),
                                                          QStringLiteral("Assistant:")},
    };
}

TEST(CompletionSettings, WritesOnlyThePresentFieldsUnderTheServersKeys) {
    const CompletionSettings local{
        .prompt = QStringLiteral("<|system|>"), .temperature = 0.7, .n_predict = 1024, .stream = true};
    EXPECT_EQ(local.toJson(),
              parse(R"({"prompt":"<|system|>","temperature":0.7,"n_predict":1024,"stream":true})"));

    const QJsonObject all = everySetting().toJson();
    EXPECT_EQ(sortedKeys(all), (QStringList{"cache_prompt",   "frequency_penalty",
                                            "grammer",        "ignore_eos",
                                            "image_data",     "logit_bias",
                                            "mirostat",       "mirostat_eta",
                                            "mirostat_tau",   "n_keep",
                                            "n_predict",      "n_probs",
                                            "penalize_nl",    "presence_penalty",
                                            "prompt",         "repeat_last_n",
                                            "repeat_penalty", "seed",
                                            "slot_id",        "stop",
                                            "stream",         "system_prompt",
                                            "temperature",    "tfs_z",
                                            "top_k",          "top_p",
                                            "typical_p"}));
    EXPECT_EQ(all.value("logit_bias"), QJsonDocument::fromJson("[[15043,-1]]").array());
    EXPECT_EQ(all.value("system_prompt").toObject(),
              parse(R"({"prompt":"s","anti_prompt":"User:","assistant_name":"Assistant:"})"));
    EXPECT_EQ(CompletionSettings::fromJson(all), everySetting());
}

TEST(CompletionSettings, NumbersJsonCannotHoldAreRefused) {
    for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
        const CompletionSettings settings{.temperature = bad};
        EXPECT_THROW((void)settings.toJson(), JsonRecordEncodingError);
    }
}

struct ResultCase {
    const char* json;
    bool decodes;
};

TEST(CompletionResult, DecodesStrictlyByKeyAndType) {
    const std::vector<ResultCase> cases{
        {R"({"content":"Hi","stop":false})", true},
        {R"({"content":"Hi","stop":false,"timings":null,"model":null,"unknown":[1]})", true},
        {R"({"content":"Hi","stop":true,"generation_settings":{"grammer":"g","mirostat_tau":5.0}})", true},
        {R"({"content":"Hi"})", false},
        {R"({"stop":true})", false},
        {R"({"content":null,"stop":true})", false},
        {R"({"content":"Hi","stop":"true"})", false},
        {R"({"content":"Hi","stop":true,"timings":{"predicted_n":1.5}})", false},
        {R"({"content":"Hi","stop":true,"stop_type":1})", false},
    };
    for (const auto& c : cases) {
        const QByteArray json(c.json);
        if (c.decodes)
            EXPECT_NO_THROW((void)decodeJson<CompletionResult>(json)) << c.json;
        else
            EXPECT_THROW((void)decodeJson<CompletionResult>(json), JsonRecordDecodingError) << c.json;
    }
}

// Servers echo their own, changing, shapes of the settings: what does not read
// is left out, the rest of the record stands, and one line names what was left out.
TEST(CompletionResult, EchoedSettingsAreReadLeniently) {
    struct LenientCase {
        const char* settings;
        const char* unread; // the keys the log line names
    };
    const LenientCase cases[] = {
        {R"({"top_k":"forty","n_predict":8})", "top_k"},
        {R"({"mirostat_tau":5.5,"n_predict":8})", "mirostat_tau"},
        {R"({"stop":["a",null],"n_predict":8})", "stop"},
        {R"({"system_prompt":{"prompt":"p"},"n_predict":8})", "system_prompt"},
        {R"({"logit_bias":[{"bias":1.0,"token":15}],"n_predict":8,"seed":"x"})", "seed, logit_bias"},
    };
    for (const LenientCase& c : cases) {
        SCOPED_TRACE(c.settings);
        const LogCapture log;
        const auto result = decodeJson<CompletionResult>(
            QByteArray(R"({"content":"","stop":true,"stop_type":"eos","generation_settings":)") + c.settings +
            "}");
        ASSERT_TRUE(result.generation_settings);
        EXPECT_EQ(result.generation_settings->n_predict, 8);
        EXPECT_FALSE(result.generation_settings->logit_bias);
        EXPECT_EQ(result.stop_type, "eos");
        EXPECT_EQ(log.count(QString::fromLatin1(LLMTexts::kUnreadGenerationSettings) + u' ' +
                                QString::fromLatin1(c.unread),
                            LogLevel::kCompletion),
                  1);
    }

    // The list-of-pairs form of older servers still reads, silently.
    const LogCapture log;
    const auto older = decodeJson<CompletionResult>(
        R"({"content":"","stop":true,"generation_settings":{"logit_bias":[[15,1]],"grammer":"g"}})");
    EXPECT_EQ(older.generation_settings->logit_bias, (QList<QList<qint64>>{{15, 1}}));
    EXPECT_EQ(older.generation_settings->grammer, "g");
    EXPECT_TRUE(log.messages().isEmpty());
    // Settings that are no object at all are left out too.
    EXPECT_FALSE(decodeJson<CompletionResult>(R"({"content":"","stop":true,"generation_settings":[1]})")
                     .generation_settings);
}

// Both generations of the server say why they stopped; only "limit" means a cut answer.
TEST(CompletionResult, StopReasonFromEitherGenerationOfTheServer) {
    struct StopCase {
        const char* json;
        StopReason expected;
    };
    const StopCase cases[] = {
        {R"({"content":"","stop":true,"stop_type":"eos"})", StopReason::eos},
        {R"({"content":"","stop":true,"stop_type":"limit"})", StopReason::limit},
        {R"({"content":"","stop":true,"stop_type":"word","stopping_word":"</s>"})", StopReason::word},
        {R"({"content":"","stop":true,"stop_type":"none"})", StopReason::none},
        {R"({"content":"","stop":true,"stopped_eos":true,"stopped_limit":false,"stopped_word":false})",
         StopReason::eos},
        {R"({"content":"","stop":true,"stopped_eos":false,"stopped_limit":true,"stopped_word":false})",
         StopReason::limit},
        {R"({"content":"","stop":true,"stopped_eos":false,"stopped_limit":false,"stopped_word":true})",
         StopReason::word},
        {R"({"content":"a","stop":false})", StopReason::none},
        // The current key wins over flags a server might still send.
        {R"({"content":"","stop":true,"stop_type":"eos","stopped_limit":true})", StopReason::eos},
    };
    for (const StopCase& c : cases)
        EXPECT_EQ(decodeJson<CompletionResult>(QByteArray(c.json)).stopReason(), c.expected) << c.json;
}

TEST(CompletionResult, ReadsEveryField) {
    const auto result = decodeJson<CompletionResult>(R"({
        "content": " world", "stop": true, "model": "model.gguf", "prompt": "Hello",
        "stopped_eos": true, "stopped_limit": false, "stopped_word": false, "stopping_word": "",
        "tokens_cached": 12, "tokens_evaluated": 7, "truncated": false,
        "generation_settings": {"grammer": "root", "n_predict": 1024, "temperature": 0.7,
                                "seed": 1152921504606846977},
        "timings": {"predicted_ms": 12.5, "predicted_n": 3, "predicted_per_second": 240.0,
                    "predicted_per_token_ms": 4.1, "prompt_ms": 8.0, "prompt_n": 7,
                    "prompt_per_second": 875.0, "prompt_per_token_ms": 1.1}})");
    EXPECT_EQ(result.content, " world");
    EXPECT_TRUE(result.stop);
    EXPECT_TRUE(result.isFinal());
    EXPECT_EQ(result.model, "model.gguf");
    EXPECT_EQ(result.tokens_cached, 12);
    ASSERT_TRUE(result.generation_settings);
    EXPECT_EQ(result.generation_settings->grammer, "root");
    EXPECT_EQ(result.generation_settings->n_predict, 1024);
    EXPECT_EQ(result.generation_settings->seed, Q_INT64_C(1152921504606846977)); // exact beyond 2^53
    ASSERT_TRUE(result.timings);
    EXPECT_EQ(result.timings->predicted_n, 3);
    EXPECT_DOUBLE_EQ(*result.timings->prompt_per_token_ms, 1.1);
    EXPECT_EQ(CompletionResult::fromJson(result.toJson()), result);

    const auto minimal = decodeJson<CompletionResult>(R"({"content":"","stop":false,"timings":null})");
    EXPECT_EQ(minimal, (CompletionResult{.content = QString(), .stop = false}));
}

TEST(Embeddings, BodyAndReply) {
    EXPECT_EQ(EmbeddingSettings{QStringLiteral("text")}.toJson(), parse(R"({"content":"text"})"));
    struct ReplyCase {
        const char* json;
        QList<double> expected;
    };
    const ReplyCase replies[] = {
        {R"({"embedding":[0.5,-1,2e-3]})", {0.5, -1.0, 0.002}},
        // A current server: one pooled row.
        {R"([{"index":0,"embedding":[[0.5,-1]]}])", {0.5, -1.0}},
        // Without pooling, one row per token: averaged.
        {R"([{"index":0,"embedding":[[1,10],[2,20],[6,60]]}])", {3.0, 30.0}},
        // The item of the text sent (index 0), wherever it stands.
        {R"([{"index":1,"embedding":[[9]]},{"index":0,"embedding":[[4]]}])", {4.0}},
        {R"({"embedding":[[1,2],[3,4]]})", {2.0, 3.0}},
    };
    for (const ReplyCase& c : replies)
        EXPECT_EQ(decodeJson<EmbeddingResults>(QByteArray(c.json)).embedding, c.expected) << c.json;

    for (const char* bad : {R"({})", R"({"embedding":null})", R"({"embedding":[1,"2"]})", R"([1,2])", "{",
                            R"([])", R"([{"index":0}])", R"([{"index":0,"embedding":[[1,2],[3]]}])",
                            R"([{"index":0,"embedding":[[1],2]}])", R"("text")"})
        EXPECT_THROW((void)decodeJson<EmbeddingResults>(QByteArray(bad)), JsonRecordDecodingError) << bad;
}

TEST(LlamaRequests, AddressTheServersEndpoints) {
    const auto completion = LlamaRequests::completion(CompletionSettings{.prompt = QStringLiteral("p")});
    EXPECT_EQ(completion.path, "/completion");
    EXPECT_EQ(completion.method.wireName(), "POST");
    EXPECT_EQ(completion.method.payload.encode(), R"({"prompt":"p"})");

    const auto embedding = LlamaRequests::embedding(EmbeddingSettings{QStringLiteral("e")});
    EXPECT_EQ(embedding.path, "/embedding");
    EXPECT_EQ(embedding.method.wireName(), "POST");
    EXPECT_EQ(embedding.method.payload.encode(), R"({"content":"e"})");
}

struct PromptCase {
    const char* name;
    QString promptTemplate;
    QString system;
    QString user;
    QString expected;
};

TEST(PromptProcessor, FillsSystemThenUser) {
    const std::vector<PromptCase> cases{
        {"user lines become one", "S:{{SYSTEM}}|U:{{USER}}", "a\nb", "one\ntwo", "S:a\nb|U:one two"},
        {"every occurrence", "{{USER}}{{SYSTEM}}{{USER}}", "s", "u", "usu"},
        {"the user text fills a placeholder inside the system text", "{{SYSTEM}}/{{USER}}", "see {{USER}}",
         "u", "see u/u"},
        {"a system placeholder inside the user text stays", "{{SYSTEM}}/{{USER}}", "s", "{{SYSTEM}}",
         "s/{{SYSTEM}}"},
        {"no escaping", "{{SYSTEM}}", "$1 \\n %s", "", "$1 \\n %s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PromptProcessor::process(c.promptTemplate, c.system, c.user), c.expected) << c.name;
}

} // namespace
