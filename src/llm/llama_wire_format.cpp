#include "llm/llama_wire_format.h"

#include "foundation/log.h"
#include "llm/llm_texts.h"

#include <QJsonArray>

namespace kavro::sllama {

// --- CompletionSettings -----------------------------------------------------

CompletionSettings::SystemPrompt CompletionSettings::SystemPrompt::fromJson(const QJsonObject& object) {
    const JsonRecordReader reader(object, QStringLiteral("SystemPrompt"));
    return SystemPrompt{
        .prompt = reader.required<QString>(QStringLiteral("prompt")),
        .anti_prompt = reader.required<QString>(QStringLiteral("anti_prompt")),
        .assistant_name = reader.required<QString>(QStringLiteral("assistant_name")),
    };
}

QJsonObject CompletionSettings::SystemPrompt::toJson() const {
    JsonRecordWriter writer(QStringLiteral("SystemPrompt"));
    writer.required(QStringLiteral("prompt"), prompt);
    writer.required(QStringLiteral("anti_prompt"), anti_prompt);
    writer.required(QStringLiteral("assistant_name"), assistant_name);
    return writer.object();
}

namespace {

// Reads like the strict reader, but a value of another shape reads as absent
// and its key is noted.
class LenientReader final {
public:
    LenientReader(const QJsonObject& object, QStringList& unread)
        : m_object(object)
        , m_unread(unread) {}

    template <typename T>
    [[nodiscard]] std::optional<T> optional(const QString& key) const {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        try {
            return json_detail::Codec<T>::read(value, key);
        } catch (const JsonRecordDecodingError&) {
            m_unread.append(key);
            return std::nullopt;
        }
    }

private:
    const QJsonObject& m_object;
    QStringList& m_unread;
};

template <typename Reader>
CompletionSettings readSettings(const Reader& r) {
    return CompletionSettings{
        .prompt = r.template optional<QString>(QStringLiteral("prompt")),
        .temperature = r.template optional<double>(QStringLiteral("temperature")),
        .top_k = r.template optional<qint64>(QStringLiteral("top_k")),
        .top_p = r.template optional<double>(QStringLiteral("top_p")),
        .n_predict = r.template optional<qint64>(QStringLiteral("n_predict")),
        .n_keep = r.template optional<qint64>(QStringLiteral("n_keep")),
        .stream = r.template optional<bool>(QStringLiteral("stream")),
        .stop = r.template optional<QStringList>(QStringLiteral("stop")),
        .tfs_z = r.template optional<double>(QStringLiteral("tfs_z")),
        .typical_p = r.template optional<double>(QStringLiteral("typical_p")),
        .repeat_penalty = r.template optional<double>(QStringLiteral("repeat_penalty")),
        .repeat_last_n = r.template optional<qint64>(QStringLiteral("repeat_last_n")),
        .penalize_nl = r.template optional<bool>(QStringLiteral("penalize_nl")),
        .presence_penalty = r.template optional<double>(QStringLiteral("presence_penalty")),
        .frequency_penalty = r.template optional<double>(QStringLiteral("frequency_penalty")),
        .mirostat = r.template optional<qint64>(QStringLiteral("mirostat")),
        .mirostat_tau = r.template optional<qint64>(QStringLiteral("mirostat_tau")),
        .mirostat_eta = r.template optional<double>(QStringLiteral("mirostat_eta")),
        .grammer = r.template optional<QString>(QStringLiteral("grammer")),
        .seed = r.template optional<qint64>(QStringLiteral("seed")),
        .ignore_eos = r.template optional<bool>(QStringLiteral("ignore_eos")),
        .logit_bias = r.template optional<QList<QList<qint64>>>(QStringLiteral("logit_bias")),
        .n_probs = r.template optional<qint64>(QStringLiteral("n_probs")),
        .image_data = r.template optional<QStringList>(QStringLiteral("image_data")),
        .slot_id = r.template optional<qint64>(QStringLiteral("slot_id")),
        .cache_prompt = r.template optional<bool>(QStringLiteral("cache_prompt")),
        .system_prompt =
            r.template optional<CompletionSettings::SystemPrompt>(QStringLiteral("system_prompt")),
    };
}

} // namespace

CompletionSettings CompletionSettings::fromJson(const QJsonObject& object) {
    return readSettings(JsonRecordReader(object, QStringLiteral("CompletionSettings")));
}

CompletionSettings CompletionSettings::fromJsonLeniently(const QJsonObject& object, QStringList& unread) {
    return readSettings(LenientReader(object, unread));
}

QJsonObject CompletionSettings::toJson() const {
    JsonRecordWriter w(QStringLiteral("CompletionSettings"));
    w.optional(QStringLiteral("prompt"), prompt);
    w.optional(QStringLiteral("temperature"), temperature);
    w.optional(QStringLiteral("top_k"), top_k);
    w.optional(QStringLiteral("top_p"), top_p);
    w.optional(QStringLiteral("n_predict"), n_predict);
    w.optional(QStringLiteral("n_keep"), n_keep);
    w.optional(QStringLiteral("stream"), stream);
    w.optional(QStringLiteral("stop"), stop);
    w.optional(QStringLiteral("tfs_z"), tfs_z);
    w.optional(QStringLiteral("typical_p"), typical_p);
    w.optional(QStringLiteral("repeat_penalty"), repeat_penalty);
    w.optional(QStringLiteral("repeat_last_n"), repeat_last_n);
    w.optional(QStringLiteral("penalize_nl"), penalize_nl);
    w.optional(QStringLiteral("presence_penalty"), presence_penalty);
    w.optional(QStringLiteral("frequency_penalty"), frequency_penalty);
    w.optional(QStringLiteral("mirostat"), mirostat);
    w.optional(QStringLiteral("mirostat_tau"), mirostat_tau);
    w.optional(QStringLiteral("mirostat_eta"), mirostat_eta);
    w.optional(QStringLiteral("grammer"), grammer);
    w.optional(QStringLiteral("seed"), seed);
    w.optional(QStringLiteral("ignore_eos"), ignore_eos);
    w.optional(QStringLiteral("logit_bias"), logit_bias);
    w.optional(QStringLiteral("n_probs"), n_probs);
    w.optional(QStringLiteral("image_data"), image_data);
    w.optional(QStringLiteral("slot_id"), slot_id);
    w.optional(QStringLiteral("cache_prompt"), cache_prompt);
    w.optional(QStringLiteral("system_prompt"), system_prompt);
    return w.object();
}

// --- Timings ----------------------------------------------------------------

Timings Timings::fromJson(const QJsonObject& object) {
    const JsonRecordReader r(object, QStringLiteral("Timings"));
    return Timings{
        .predicted_ms = r.optional<double>(QStringLiteral("predicted_ms")),
        .predicted_n = r.optional<qint64>(QStringLiteral("predicted_n")),
        .predicted_per_second = r.optional<double>(QStringLiteral("predicted_per_second")),
        .predicted_per_token_ms = r.optional<double>(QStringLiteral("predicted_per_token_ms")),
        .prompt_ms = r.optional<double>(QStringLiteral("prompt_ms")),
        .prompt_n = r.optional<qint64>(QStringLiteral("prompt_n")),
        .prompt_per_second = r.optional<double>(QStringLiteral("prompt_per_second")),
        .prompt_per_token_ms = r.optional<double>(QStringLiteral("prompt_per_token_ms")),
    };
}

QJsonObject Timings::toJson() const {
    JsonRecordWriter w(QStringLiteral("Timings"));
    w.optional(QStringLiteral("predicted_ms"), predicted_ms);
    w.optional(QStringLiteral("predicted_n"), predicted_n);
    w.optional(QStringLiteral("predicted_per_second"), predicted_per_second);
    w.optional(QStringLiteral("predicted_per_token_ms"), predicted_per_token_ms);
    w.optional(QStringLiteral("prompt_ms"), prompt_ms);
    w.optional(QStringLiteral("prompt_n"), prompt_n);
    w.optional(QStringLiteral("prompt_per_second"), prompt_per_second);
    w.optional(QStringLiteral("prompt_per_token_ms"), prompt_per_token_ms);
    return w.object();
}

// --- CompletionResult -------------------------------------------------------

namespace {

std::optional<CompletionSettings> generationSettings(const QJsonValue& value) {
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isObject()) {
        KLOG(LogLevel::kCompletion, LLMTexts::kUnreadGenerationSettings,
             QStringLiteral("generation_settings"));
        return std::nullopt;
    }
    QStringList unread;
    CompletionSettings settings = CompletionSettings::fromJsonLeniently(value.toObject(), unread);
    if (!unread.isEmpty())
        KLOG(LogLevel::kCompletion, LLMTexts::kUnreadGenerationSettings, unread.join(QStringLiteral(", ")));
    return settings;
}

} // namespace

CompletionResult CompletionResult::fromJson(const QJsonObject& object) {
    const JsonRecordReader r(object, QStringLiteral("CompletionResult"));
    return CompletionResult{
        .content = r.required<QString>(QStringLiteral("content")),
        .stop = r.required<bool>(QStringLiteral("stop")),
        .generation_settings = generationSettings(object.value(QStringLiteral("generation_settings"))),
        .model = r.optional<QString>(QStringLiteral("model")),
        .prompt = r.optional<QString>(QStringLiteral("prompt")),
        .stopped_eos = r.optional<bool>(QStringLiteral("stopped_eos")),
        .stopped_limit = r.optional<bool>(QStringLiteral("stopped_limit")),
        .stopped_word = r.optional<bool>(QStringLiteral("stopped_word")),
        .stopping_word = r.optional<QString>(QStringLiteral("stopping_word")),
        .timings = r.optional<Timings>(QStringLiteral("timings")),
        .tokens_cached = r.optional<qint64>(QStringLiteral("tokens_cached")),
        .tokens_evaluated = r.optional<qint64>(QStringLiteral("tokens_evaluated")),
        .truncated = r.optional<bool>(QStringLiteral("truncated")),
        .stop_type = r.optional<QString>(QStringLiteral("stop_type")),
    };
}

StopReason CompletionResult::stopReason() const {
    if (stop_type) {
        if (*stop_type == u"eos")
            return StopReason::eos;
        if (*stop_type == u"limit")
            return StopReason::limit;
        if (*stop_type == u"word")
            return StopReason::word;
        return StopReason::none;
    }
    if (stopped_limit.value_or(false))
        return StopReason::limit;
    if (stopped_word.value_or(false))
        return StopReason::word;
    if (stopped_eos.value_or(false))
        return StopReason::eos;
    return StopReason::none;
}

QJsonObject CompletionResult::toJson() const {
    JsonRecordWriter w(QStringLiteral("CompletionResult"));
    w.required(QStringLiteral("content"), content);
    w.required(QStringLiteral("stop"), stop);
    w.optional(QStringLiteral("generation_settings"), generation_settings);
    w.optional(QStringLiteral("model"), model);
    w.optional(QStringLiteral("prompt"), prompt);
    w.optional(QStringLiteral("stopped_eos"), stopped_eos);
    w.optional(QStringLiteral("stopped_limit"), stopped_limit);
    w.optional(QStringLiteral("stopped_word"), stopped_word);
    w.optional(QStringLiteral("stopping_word"), stopping_word);
    w.optional(QStringLiteral("timings"), timings);
    w.optional(QStringLiteral("tokens_cached"), tokens_cached);
    w.optional(QStringLiteral("tokens_evaluated"), tokens_evaluated);
    w.optional(QStringLiteral("truncated"), truncated);
    w.optional(QStringLiteral("stop_type"), stop_type);
    return w.object();
}

// --- Embeddings -------------------------------------------------------------

EmbeddingSettings EmbeddingSettings::fromJson(const QJsonObject& object) {
    const JsonRecordReader r(object, QStringLiteral("EmbeddingSettings"));
    return EmbeddingSettings{.content = r.required<QString>(QStringLiteral("content"))};
}

QJsonObject EmbeddingSettings::toJson() const {
    JsonRecordWriter w(QStringLiteral("EmbeddingSettings"));
    w.required(QStringLiteral("content"), content);
    return w.object();
}

namespace {

[[noreturn]] void malformedEmbedding(const char* what) {
    throw JsonRecordDecodingError(QStringLiteral("EmbeddingResults: ") + QString::fromLatin1(what));
}

// A flat list of numbers, or rows of them: one row as it is, several averaged.
QList<double> readVector(const QJsonValue& value) {
    if (value.isUndefined() || value.isNull())
        malformedEmbedding("missing required key \"embedding\"");
    if (!value.isArray())
        malformedEmbedding("the embedding is not a list");
    const QJsonArray array = value.toArray();
    if (array.isEmpty() || !array.first().isArray())
        return json_detail::Codec<QList<double>>::read(value, QStringLiteral("EmbeddingResults.embedding"));

    const auto rows =
        json_detail::Codec<QList<QList<double>>>::read(value, QStringLiteral("EmbeddingResults.embedding"));
    QList<double> mean = rows.first();
    for (qsizetype r = 1; r < rows.size(); ++r) {
        if (rows[r].size() != mean.size())
            malformedEmbedding("the rows of the embedding differ in length");
        for (qsizetype i = 0; i < mean.size(); ++i)
            mean[i] += rows[r][i];
    }
    if (rows.size() > 1) {
        for (double& component : mean)
            component /= static_cast<double>(rows.size());
    }
    return mean;
}

} // namespace

EmbeddingResults EmbeddingResults::fromJson(const QJsonObject& object) {
    return EmbeddingResults{.embedding = readVector(object.value(QStringLiteral("embedding")))};
}

EmbeddingResults EmbeddingResults::fromJsonArray(const QJsonArray& array) {
    if (array.isEmpty())
        malformedEmbedding("the reply holds no item");
    QJsonValue item = array.first();
    for (const QJsonValue& candidate : array) {
        if (candidate.toObject().value(QStringLiteral("index")).toInteger(-1) == 0) {
            item = candidate;
            break;
        }
    }
    if (!item.isObject())
        malformedEmbedding("an item is not an object");
    return fromJson(item.toObject());
}

QJsonObject EmbeddingResults::toJson() const {
    JsonRecordWriter w(QStringLiteral("EmbeddingResults"));
    w.required(QStringLiteral("embedding"), embedding);
    return w.object();
}

// --- Server properties and tokens -------------------------------------------

ServerProperties::SlotSettings ServerProperties::SlotSettings::fromJson(const QJsonObject& object) {
    const JsonRecordReader r(object, QStringLiteral("SlotSettings"));
    return SlotSettings{.n_ctx = r.optional<qint64>(QStringLiteral("n_ctx"))};
}

QJsonObject ServerProperties::SlotSettings::toJson() const {
    JsonRecordWriter w(QStringLiteral("SlotSettings"));
    w.optional(QStringLiteral("n_ctx"), n_ctx);
    return w.object();
}

ServerProperties ServerProperties::fromJson(const QJsonObject& object) {
    const JsonRecordReader r(object, QStringLiteral("ServerProperties"));
    return ServerProperties{.default_generation_settings =
                                r.optional<SlotSettings>(QStringLiteral("default_generation_settings"))};
}

QJsonObject ServerProperties::toJson() const {
    JsonRecordWriter w(QStringLiteral("ServerProperties"));
    w.optional(QStringLiteral("default_generation_settings"), default_generation_settings);
    return w.object();
}

std::optional<qint64> ServerProperties::contextSize() const {
    if (!default_generation_settings || !default_generation_settings->n_ctx ||
        *default_generation_settings->n_ctx <= 0)
        return std::nullopt;
    return default_generation_settings->n_ctx;
}

TokenizeSettings TokenizeSettings::fromJson(const QJsonObject& object) {
    const JsonRecordReader r(object, QStringLiteral("TokenizeSettings"));
    return TokenizeSettings{.content = r.required<QString>(QStringLiteral("content")),
                            .add_special = r.optional<bool>(QStringLiteral("add_special"))};
}

QJsonObject TokenizeSettings::toJson() const {
    JsonRecordWriter w(QStringLiteral("TokenizeSettings"));
    w.required(QStringLiteral("content"), content);
    w.optional(QStringLiteral("add_special"), add_special);
    return w.object();
}

TokenizeResults TokenizeResults::fromJson(const QJsonObject& object) {
    const JsonRecordReader r(object, QStringLiteral("TokenizeResults"));
    return TokenizeResults{.tokens = r.required<QList<qint64>>(QStringLiteral("tokens"))};
}

QJsonObject TokenizeResults::toJson() const {
    JsonRecordWriter w(QStringLiteral("TokenizeResults"));
    w.required(QStringLiteral("tokens"), tokens);
    return w.object();
}

// --- Requests and prompts ---------------------------------------------------

Request<CompletionResult> LlamaRequests::completion(CompletionSettings settings) {
    return Request<CompletionResult>{QStringLiteral("/completion"),
                                     HTTPMethod::post(Payload::body(std::move(settings)))};
}

Request<EmbeddingResults> LlamaRequests::embedding(EmbeddingSettings settings) {
    return Request<EmbeddingResults>{QStringLiteral("/embedding"),
                                     HTTPMethod::post(Payload::body(std::move(settings)))};
}

Request<ServerProperties> LlamaRequests::properties() {
    return Request<ServerProperties>{QStringLiteral("/props"), HTTPMethod::get()};
}

Request<TokenizeResults> LlamaRequests::tokenize(TokenizeSettings settings) {
    return Request<TokenizeResults>{QStringLiteral("/tokenize"),
                                    HTTPMethod::post(Payload::body(std::move(settings)))};
}

QString PromptProcessor::process(const QString& promptTemplate, const QString& system, const QString& user) {
    QString flatUser = user;
    flatUser.replace(u'\n', u' ');
    QString result = promptTemplate;
    result.replace(systemPlaceholder.toString(), system);
    result.replace(userPlaceholder.toString(), flatUser);
    return result;
}

} // namespace kavro::sllama
