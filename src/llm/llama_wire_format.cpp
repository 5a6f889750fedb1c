#include "llm/llama_wire_format.h"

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

CompletionSettings CompletionSettings::fromJson(const QJsonObject& object) {
    const JsonRecordReader r(object, QStringLiteral("CompletionSettings"));
    return CompletionSettings{
        .prompt = r.optional<QString>(QStringLiteral("prompt")),
        .temperature = r.optional<double>(QStringLiteral("temperature")),
        .top_k = r.optional<qint64>(QStringLiteral("top_k")),
        .top_p = r.optional<double>(QStringLiteral("top_p")),
        .n_predict = r.optional<qint64>(QStringLiteral("n_predict")),
        .n_keep = r.optional<qint64>(QStringLiteral("n_keep")),
        .stream = r.optional<bool>(QStringLiteral("stream")),
        .stop = r.optional<QStringList>(QStringLiteral("stop")),
        .tfs_z = r.optional<double>(QStringLiteral("tfs_z")),
        .typical_p = r.optional<double>(QStringLiteral("typical_p")),
        .repeat_penalty = r.optional<double>(QStringLiteral("repeat_penalty")),
        .repeat_last_n = r.optional<qint64>(QStringLiteral("repeat_last_n")),
        .penalize_nl = r.optional<bool>(QStringLiteral("penalize_nl")),
        .presence_penalty = r.optional<double>(QStringLiteral("presence_penalty")),
        .frequency_penalty = r.optional<double>(QStringLiteral("frequency_penalty")),
        .mirostat = r.optional<qint64>(QStringLiteral("mirostat")),
        .mirostat_tau = r.optional<qint64>(QStringLiteral("mirostat_tau")),
        .mirostat_eta = r.optional<double>(QStringLiteral("mirostat_eta")),
        .grammer = r.optional<QString>(QStringLiteral("grammer")),
        .seed = r.optional<qint64>(QStringLiteral("seed")),
        .ignore_eos = r.optional<bool>(QStringLiteral("ignore_eos")),
        .logit_bias = r.optional<QList<QList<qint64>>>(QStringLiteral("logit_bias")),
        .n_probs = r.optional<qint64>(QStringLiteral("n_probs")),
        .image_data = r.optional<QStringList>(QStringLiteral("image_data")),
        .slot_id = r.optional<qint64>(QStringLiteral("slot_id")),
        .cache_prompt = r.optional<bool>(QStringLiteral("cache_prompt")),
        .system_prompt = r.optional<SystemPrompt>(QStringLiteral("system_prompt")),
    };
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

CompletionResult CompletionResult::fromJson(const QJsonObject& object) {
    const JsonRecordReader r(object, QStringLiteral("CompletionResult"));
    return CompletionResult{
        .content = r.required<QString>(QStringLiteral("content")),
        .stop = r.required<bool>(QStringLiteral("stop")),
        .generation_settings = r.optional<CompletionSettings>(QStringLiteral("generation_settings")),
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
    };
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

EmbeddingResults EmbeddingResults::fromJson(const QJsonObject& object) {
    const JsonRecordReader r(object, QStringLiteral("EmbeddingResults"));
    return EmbeddingResults{.embedding = r.required<QList<double>>(QStringLiteral("embedding"))};
}

QJsonObject EmbeddingResults::toJson() const {
    JsonRecordWriter w(QStringLiteral("EmbeddingResults"));
    w.required(QStringLiteral("embedding"), embedding);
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

QString PromptProcessor::process(const QString& promptTemplate, const QString& system, const QString& user) {
    QString flatUser = user;
    flatUser.replace(u'\n', u' ');
    QString result = promptTemplate;
    result.replace(systemPlaceholder.toString(), system);
    result.replace(userPlaceholder.toString(), flatUser);
    return result;
}

} // namespace kavro::sllama
