#pragma once

// The records exchanged with the local llama.cpp server, the two request
// builders that address its endpoints, and the filling of chat templates.
//
// JSON keys are the field names exactly as the server spells them ("grammer"
// included). Absent optional fields are left out of the JSON; missing or null
// keys read as absent; a value of the wrong type fails the whole record, with
// one exception: the `generation_settings` a server echoes in its last event
// are read leniently (servers change their shapes, e.g. "logit_bias" as a list
// of {"bias","token"} objects): a field that does not read is left absent and
// named in one log line at level 4.
//
// Two generations of the server are understood: the older one ends a stream
// with stopped_eos / stopped_limit / stopped_word and answers "/embedding"
// with {"embedding": [numbers]}; the current one sends `stop_type` and
// answers [{"index":0,"embedding":[rows]}], one row per token unless the
// server pools (several rows are mean-pooled here).
//
//   auto request = LlamaRequests::completion(CompletionSettings{
//       .prompt = PromptProcessor::process(promptTemplate(LLMModel::zephyr), system, user),
//       .temperature = 0.7, .n_predict = 1024, .stream = true});
//   auto events = client.stream(request);   // CompletionResult events

#include "llm/sllama_request.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace kavro::sllama {

// Field names follow the server's keys, so a record reads like the JSON it
// stands for.
struct CompletionSettings {
    struct SystemPrompt {
        QString prompt{};
        QString anti_prompt{};
        QString assistant_name{};

        [[nodiscard]] static SystemPrompt fromJson(const QJsonObject& object);
        [[nodiscard]] QJsonObject toJson() const;
        friend bool operator==(const SystemPrompt&, const SystemPrompt&) = default;
    };

    std::optional<QString> prompt{};
    std::optional<double> temperature{};
    std::optional<qint64> top_k{};
    std::optional<double> top_p{};
    std::optional<qint64> n_predict{};
    std::optional<qint64> n_keep{};
    std::optional<bool> stream{};
    std::optional<QStringList> stop{};
    std::optional<double> tfs_z{};
    std::optional<double> typical_p{};
    std::optional<double> repeat_penalty{};
    std::optional<qint64> repeat_last_n{};
    std::optional<bool> penalize_nl{};
    std::optional<double> presence_penalty{};
    std::optional<double> frequency_penalty{};
    std::optional<qint64> mirostat{};
    std::optional<qint64> mirostat_tau{}; // an integer, unlike mirostat_eta
    std::optional<double> mirostat_eta{};
    std::optional<QString> grammer{}; // spelled so on the wire
    std::optional<qint64> seed{};
    std::optional<bool> ignore_eos{};
    std::optional<QList<QList<qint64>>> logit_bias{};
    std::optional<qint64> n_probs{};
    std::optional<QStringList> image_data{};
    std::optional<qint64> slot_id{};
    std::optional<bool> cache_prompt{};
    std::optional<SystemPrompt> system_prompt{};

    [[nodiscard]] static CompletionSettings fromJson(const QJsonObject& object);
    // Reads what reads: a field whose value has another shape is left absent
    // and its key appended to `unread`. Never throws.
    [[nodiscard]] static CompletionSettings fromJsonLeniently(const QJsonObject& object, QStringList& unread);
    // Throws JsonRecordEncodingError for a number that is not finite.
    [[nodiscard]] QJsonObject toJson() const;
    friend bool operator==(const CompletionSettings&, const CompletionSettings&) = default;
};

struct Timings {
    std::optional<double> predicted_ms{};
    std::optional<qint64> predicted_n{};
    std::optional<double> predicted_per_second{};
    std::optional<double> predicted_per_token_ms{};
    std::optional<double> prompt_ms{};
    std::optional<qint64> prompt_n{};
    std::optional<double> prompt_per_second{};
    std::optional<double> prompt_per_token_ms{};

    [[nodiscard]] static Timings fromJson(const QJsonObject& object);
    [[nodiscard]] QJsonObject toJson() const;
    friend bool operator==(const Timings&, const Timings&) = default;
};

// Why a generation stopped.
enum class StopReason {
    none,  // not stopped yet, or the server did not say
    eos,   // the model ended its answer
    limit, // "n_predict" tokens were generated: the answer is cut off
    word,  // a stop word was met
};

// One whole reply of "/completion", or one event of a streamed one.
struct CompletionResult {
    QString content{};
    bool stop = false;
    std::optional<CompletionSettings> generation_settings{};
    std::optional<QString> model{};
    std::optional<QString> prompt{};
    std::optional<bool> stopped_eos{};
    std::optional<bool> stopped_limit{};
    std::optional<bool> stopped_word{};
    std::optional<QString> stopping_word{};
    std::optional<Timings> timings{};
    std::optional<qint64> tokens_cached{};
    std::optional<qint64> tokens_evaluated{};
    std::optional<bool> truncated{};
    // "none", "eos", "limit" or "word"; current servers send it in place of the stopped_* flags.
    std::optional<QString> stop_type{};

    // Reads `generation_settings` leniently (see above); everything else strictly.
    [[nodiscard]] static CompletionResult fromJson(const QJsonObject& object);
    [[nodiscard]] QJsonObject toJson() const;
    // The server's last event of a streamed reply: the stream ends after it.
    [[nodiscard]] bool isFinal() const { return stop; }
    // From `stop_type` when present, else from the stopped_* flags.
    [[nodiscard]] StopReason stopReason() const;
    friend bool operator==(const CompletionResult&, const CompletionResult&) = default;
};

// The body of "/embedding": the text to embed.
struct EmbeddingSettings {
    QString content{};

    [[nodiscard]] static EmbeddingSettings fromJson(const QJsonObject& object);
    [[nodiscard]] QJsonObject toJson() const;
    friend bool operator==(const EmbeddingSettings&, const EmbeddingSettings&) = default;
};

// The reply of "/embedding": one vector for the text.
struct EmbeddingResults {
    QList<double> embedding{};

    // {"embedding": [numbers]}, or {"embedding": [rows]}.
    [[nodiscard]] static EmbeddingResults fromJson(const QJsonObject& object);
    // [{"index": 0, "embedding": [rows]}]: the item with index 0 (else the
    // first); one row is the vector, several rows (one per token) are averaged
    // into it. Rows of unequal length, or none, fail.
    [[nodiscard]] static EmbeddingResults fromJsonArray(const QJsonArray& array);
    [[nodiscard]] QJsonObject toJson() const;
    friend bool operator==(const EmbeddingResults&, const EmbeddingResults&) = default;
};

// The reply of GET "/props", as far as we read it: the settings of a slot,
// whose "n_ctx" is the context the server really has (the "--ctx-size" it was
// given, rounded up to a multiple of 256: 4068 gives 4096).
struct ServerProperties {
    struct SlotSettings {
        std::optional<qint64> n_ctx{};
        [[nodiscard]] static SlotSettings fromJson(const QJsonObject& object);
        [[nodiscard]] QJsonObject toJson() const;
        friend bool operator==(const SlotSettings&, const SlotSettings&) = default;
    };
    std::optional<SlotSettings> default_generation_settings{};

    [[nodiscard]] static ServerProperties fromJson(const QJsonObject& object);
    [[nodiscard]] QJsonObject toJson() const;
    // The context size; none when the server did not say.
    [[nodiscard]] std::optional<qint64> contextSize() const;
    friend bool operator==(const ServerProperties&, const ServerProperties&) = default;
};

// The body of "/tokenize": the text, and whether the tokens a prompt begins
// with (the model's start token) are counted as a completion would.
struct TokenizeSettings {
    QString content{};
    std::optional<bool> add_special{};
    [[nodiscard]] static TokenizeSettings fromJson(const QJsonObject& object);
    [[nodiscard]] QJsonObject toJson() const;
    friend bool operator==(const TokenizeSettings&, const TokenizeSettings&) = default;
};

// The reply of "/tokenize": the token ids.
struct TokenizeResults {
    QList<qint64> tokens{};
    [[nodiscard]] static TokenizeResults fromJson(const QJsonObject& object);
    [[nodiscard]] QJsonObject toJson() const;
    friend bool operator==(const TokenizeResults&, const TokenizeResults&) = default;
};

namespace LlamaRequests {
// POST "/completion" with the settings as its body; read with Client::stream when
// `stream` is set, with Client::request otherwise.
[[nodiscard]] Request<CompletionResult> completion(CompletionSettings settings);
// POST "/embedding" with the settings as its body; read with Client::request.
[[nodiscard]] Request<EmbeddingResults> embedding(EmbeddingSettings settings);
// GET "/props"; read with Client::request.
[[nodiscard]] Request<ServerProperties> properties();
// POST "/tokenize" with the settings as its body; read with Client::request.
[[nodiscard]] Request<TokenizeResults> tokenize(TokenizeSettings settings);
} // namespace LlamaRequests

struct PromptProcessor final {
    static constexpr QStringView systemPlaceholder = u"{{SYSTEM}}";
    static constexpr QStringView userPlaceholder = u"{{USER}}";

    // Fills `promptTemplate`: the system text goes in first, unchanged; then the
    // user text, its line feeds turned into spaces, wherever "{{USER}}" stands,
    // also inside the system text just placed. Plain replacement, no escaping.
    [[nodiscard]] static QString process(const QString& promptTemplate, const QString& system,
                                         const QString& user);
};

} // namespace kavro::sllama
