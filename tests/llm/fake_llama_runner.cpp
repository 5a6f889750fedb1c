// Plays the llama.cpp server for the process handler's and the local model's
// tests: built as an executable named `llama-runner` beside the test binary.
//
// By default it behaves like a current `llama-server` (recorded from b4747,
// February 2025, with a small model):
// - it knows only the flags the server knows ("--model", "--alias",
//   "--ctx-size", "--embedding"/"--embeddings", "--pooling", "--batch-size",
//   "--ubatch-size", "--no-context-shift", "--port"); any other ends it with
//   "error: invalid argument: <flag>" and status 1;
// - its context is "--ctx-size" rounded up to a multiple of 256 (4068 gives
//   4096), as GET "/props" says in "default_generation_settings"; its batch
//   is that context at most, and its micro-batch ("--ubatch-size", 512 by
//   default) the batch at most;
// - it counts tokens as a model with byte fallback does for Latin prose and
//   other scripts: one per four ASCII characters, one per UTF-8 byte of any
//   other character, and a start token for a prompt; POST "/tokenize" gives
//   that many ids (the start token only with "add_special");
// - it binds its port first and exits with "couldn't bind HTTP server socket"
//   and status 1 when that fails; like the server's HTTP library it sets
//   SO_REUSEPORT, so only a socket without that option keeps it out;
// - for KAVRO_FAKE_RUNNER_LOADING_MS milliseconds after binding it "loads the
//   model": every endpoint answers 503 {"error":{"code":503,"message":"Loading
//   model",...}}; then GET "/health" answers 200 {"status":"ok"};
// - started with "--embedding", POST "/completion" answers 501 (completions
//   are off in an embedding server);
// - POST "/completion" streams "Hello" and " world" as "data: " events and a
//   final stop:true event with "generation_settings" (the object form of
//   "logit_bias"), "stop_type" and "timings"; no "[DONE]"; "n_predict" 1
//   stops after "Hello" with stop_type "limit". A prompt that, with its
//   answer, does not fit the context is answered all the same, its start
//   dropped, and the last event says "truncated": true (context shift, on by
//   default); with "--no-context-shift" a prompt of the context's size or
//   more gets the server's "error: " line instead;
// - POST "/embedding" answers [{"index":0,"embedding":[rows]}]: one row per
//   token (four characters) without "--pooling", row i being [characters, i];
//   one row, their mean, with "--pooling mean". An input of more tokens than
//   the micro-batch is refused with 500 "input is too large to process.
//   increase the physical batch size";
// - on SIGTERM, once its model is loaded, it stops listening, writes
//   "terminate called without an active exception" and aborts (status 134,
//   signal 6), as the server does; while loading, the signal ends it.
//
// With KAVRO_FAKE_RUNNER_LEGACY set it speaks the older form (2023): it does
// not know "--pooling", answers completions also with "--embedding", has no
// "/health", answers "/embedding" as {"embedding":[characters, 0.5]} and ends
// its stream with stopped_eos/stopped_limit/stopped_word flags and the
// list-of-pairs "logit_bias".
//
// It writes its arguments, one per line, to the file named by
// KAVRO_FAKE_RUNNER_RECORD, and once it listens (or failed to bind) writes
// "listening" or "bind-failed" to that file's ".ready" companion, and the
// prompt tokens of every completion, one number per line, to its ".prompts"
// companion. With KAVRO_FAKE_RUNNER_IGNORE_TERM set it ignores SIGTERM: then
// only SIGKILL stops it.

#include "support/wire_text.h"

#include <httplib.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <pthread.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using kavro::test::compact;
using Clock = std::chrono::steady_clock;

struct Configuration {
    int port = 0;
    int contextSize = 4096;
    int batchSize = 2048;
    int microBatchSize = 512;
    bool embeddingFlag = false;
    bool meanPooling = false;
    bool contextShift = true;
    bool legacy = false;
    std::chrono::milliseconds loading{0};
    std::string promptsRecord;

    // The server pads its context to a multiple of 256 cells.
    [[nodiscard]] int context() const { return (contextSize + 255) / 256 * 256; }
    [[nodiscard]] int batch() const { return std::min(context(), batchSize); }
    [[nodiscard]] int microBatch() const { return std::min(batch(), microBatchSize); }
};

// Tokens as a small byte-fallback vocabulary makes them: ASCII in pieces of
// four characters, every byte of anything else a token of its own.
int tokensOf(const QString& text) {
    int ascii = 0;
    int bytes = 0;
    for (const char32_t code : text.toUcs4()) {
        if (code < 0x80)
            ++ascii;
        else
            bytes += code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    }
    return (ascii + 3) / 4 + bytes;
}

void writeFile(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << text;
    }
    std::rename(temporary.c_str(), path.c_str());
}

QJsonObject errorObject(int code, const char* message, const char* type) {
    return QJsonObject{{QStringLiteral("code"), code},
                       {QStringLiteral("message"), QString::fromUtf8(message)},
                       {QStringLiteral("type"), QString::fromLatin1(type)}};
}

void answerError(httplib::Response& response, int code, const char* message, const char* type) {
    response.status = code;
    response.set_content(compact(QJsonObject{{QStringLiteral("error"), errorObject(code, message, type)}}),
                         "application/json; charset=utf-8");
}

// The generation settings a current server echoes in its final event.
QJsonObject currentGenerationSettings(qint64 nPredict) {
    return QJsonObject{
        {QStringLiteral("n_predict"), nPredict},
        {QStringLiteral("seed"), 4294967295.0},
        {QStringLiteral("temperature"), 0.699999988079071},
        {QStringLiteral("dynatemp_range"), 0.0},
        {QStringLiteral("top_k"), 40},
        {QStringLiteral("top_p"), 0.949999988079071},
        {QStringLiteral("min_p"), 0.05000000074505806},
        {QStringLiteral("typical_p"), 1.0},
        {QStringLiteral("repeat_last_n"), 64},
        {QStringLiteral("repeat_penalty"), 1.0},
        {QStringLiteral("presence_penalty"), 0.0},
        {QStringLiteral("frequency_penalty"), 0.0},
        {QStringLiteral("dry_sequence_breakers"),
         QJsonArray{QStringLiteral("\n"), QStringLiteral(":"), QStringLiteral("\""), QStringLiteral("*")}},
        {QStringLiteral("mirostat"), 0},
        {QStringLiteral("mirostat_tau"), 5.0},
        {QStringLiteral("mirostat_eta"), 0.10000000149011612},
        {QStringLiteral("stop"), QJsonArray()},
        {QStringLiteral("max_tokens"), nPredict},
        {QStringLiteral("n_keep"), 0},
        {QStringLiteral("n_discard"), 0},
        {QStringLiteral("ignore_eos"), false},
        {QStringLiteral("stream"), true},
        {QStringLiteral("logit_bias"),
         QJsonArray{QJsonObject{{QStringLiteral("bias"), 1.0}, {QStringLiteral("token"), 15}}}},
        {QStringLiteral("n_probs"), 0},
        {QStringLiteral("min_keep"), 0},
        {QStringLiteral("grammar"), QString()},
        {QStringLiteral("samplers"), QJsonArray{QStringLiteral("penalties"), QStringLiteral("dry"),
                                                QStringLiteral("top_k"), QStringLiteral("temperature")}},
        {QStringLiteral("speculative.n_max"), 16},
        {QStringLiteral("timings_per_token"), false},
        {QStringLiteral("lora"), QJsonArray()},
    };
}

// The generation settings a 2023 server echoed.
QJsonObject legacyGenerationSettings(qint64 nPredict) {
    return QJsonObject{
        {QStringLiteral("n_predict"), nPredict},
        {QStringLiteral("temperature"), 0.699999988079071},
        {QStringLiteral("top_k"), 40},
        {QStringLiteral("tfs_z"), 1.0},
        {QStringLiteral("penalize_nl"), true},
        {QStringLiteral("mirostat_tau"), 5},
        {QStringLiteral("logit_bias"), QJsonArray{QJsonArray{15, 1}}},
        {QStringLiteral("stream"), true},
        {QStringLiteral("grammar"), QString()},
    };
}

QJsonObject timings(int predicted) {
    return QJsonObject{{QStringLiteral("prompt_n"), 5},
                       {QStringLiteral("prompt_ms"), 12.5},
                       {QStringLiteral("prompt_per_token_ms"), 2.5},
                       {QStringLiteral("prompt_per_second"), 400.0},
                       {QStringLiteral("predicted_n"), predicted},
                       {QStringLiteral("predicted_ms"), 20.0},
                       {QStringLiteral("predicted_per_token_ms"), 10.0},
                       {QStringLiteral("predicted_per_second"), 100.0}};
}

std::string dataEvent(const QJsonObject& object) {
    return "data: " + compact(object) + "\n\n";
}

void appendLine(const std::string& path, const std::string& line) {
    if (path.empty())
        return;
    std::ofstream out(path, std::ios::app);
    out << line << "\n";
}

std::vector<std::string> completionEvents(const Configuration& configuration, const QJsonObject& body) {
    const QString prompt = body.value(QStringLiteral("prompt")).toString();
    const qint64 nPredict = body.value(QStringLiteral("n_predict")).toInteger(-1);
    std::vector<std::string> events;
    const int context = configuration.context();
    int promptTokens = tokensOf(prompt) + 1; // and the start token
    appendLine(configuration.promptsRecord, std::to_string(promptTokens));
    bool truncated = false;
    if (!configuration.legacy && promptTokens >= context) {
        if (!configuration.contextShift) {
            events.push_back("error: " +
                             compact(errorObject(400,
                                                 "the request exceeds the available context size. try "
                                                 "increasing the context size or enable context shift",
                                                 "invalid_request_error")) +
                             "\n\n");
            return events;
        }
        // Blocks of half the context are dropped from the start (n_keep 0).
        const int block = context / 2;
        const int erased = (promptTokens - block) / block;
        promptTokens -= erased * block;
        truncated = true;
    }

    const std::vector<QString> tokens{QStringLiteral("Hello"), QStringLiteral(" world")};
    const bool limited = nPredict >= 0 && nPredict < static_cast<qint64>(tokens.size());
    const int produced = limited ? static_cast<int>(nPredict) : static_cast<int>(tokens.size());
    // The answer pushes the context along (dropping more of the prompt) once it is full.
    if (promptTokens + produced > context)
        truncated = true;
    for (int i = 0; i < produced; ++i) {
        QJsonObject event{{QStringLiteral("content"), tokens[static_cast<std::size_t>(i)]},
                          {QStringLiteral("stop"), false}};
        if (!configuration.legacy) {
            event.insert(QStringLiteral("index"), 0);
            event.insert(QStringLiteral("tokens"), QJsonArray{i + 100});
            event.insert(QStringLiteral("id_slot"), -1);
            event.insert(QStringLiteral("tokens_predicted"), i + 1);
            event.insert(QStringLiteral("tokens_evaluated"), promptTokens);
        } else {
            event.insert(QStringLiteral("slot_id"), 0);
            event.insert(QStringLiteral("multimodal"), false);
        }
        events.push_back(dataEvent(event));
    }

    QJsonObject last{{QStringLiteral("content"), QString()},
                     {QStringLiteral("stop"), true},
                     {QStringLiteral("model"), QStringLiteral("Kavro Model")},
                     {QStringLiteral("prompt"), prompt},
                     {QStringLiteral("stopping_word"), QString()},
                     {QStringLiteral("tokens_cached"), promptTokens + produced},
                     {QStringLiteral("tokens_evaluated"), promptTokens},
                     {QStringLiteral("truncated"), truncated},
                     {QStringLiteral("timings"), timings(produced)}};
    if (configuration.legacy) {
        last.insert(QStringLiteral("generation_settings"), legacyGenerationSettings(nPredict));
        last.insert(QStringLiteral("stopped_eos"), !limited);
        last.insert(QStringLiteral("stopped_limit"), limited);
        last.insert(QStringLiteral("stopped_word"), false);
        last.insert(QStringLiteral("slot_id"), 0);
    } else {
        last.insert(QStringLiteral("index"), 0);
        last.insert(QStringLiteral("tokens"), QJsonArray());
        last.insert(QStringLiteral("id_slot"), 0);
        last.insert(QStringLiteral("tokens_predicted"), produced);
        last.insert(QStringLiteral("generation_settings"), currentGenerationSettings(nPredict));
        last.insert(QStringLiteral("has_new_line"), false);
        last.insert(QStringLiteral("stop_type"), limited ? QStringLiteral("limit") : QStringLiteral("eos"));
    }
    events.push_back(dataEvent(last));
    return events;
}

// The refusal of an input the server cannot embed in one pass; none when it can.
const char* embeddingRefusal(const Configuration& configuration, const QJsonObject& body) {
    if (configuration.legacy)
        return nullptr;
    const int tokens = tokensOf(body.value(QStringLiteral("content")).toString()) + 1;
    if (tokens > configuration.microBatch())
        return "input is too large to process. increase the physical batch size";
    if (tokens > configuration.context())
        return "input is larger than the max context size. skipping";
    return nullptr;
}

std::string embeddingReply(const Configuration& configuration, const QJsonObject& body) {
    const double characters = static_cast<double>(body.value(QStringLiteral("content")).toString().size());
    if (configuration.legacy)
        return compact(QJsonObject{{QStringLiteral("embedding"), QJsonArray{characters, 0.5}}});
    const int tokens = std::max(1, static_cast<int>((characters + 3) / 4));
    QJsonArray rows;
    if (configuration.meanPooling) {
        rows.append(QJsonArray{characters, (tokens - 1) / 2.0});
    } else {
        for (int i = 0; i < tokens; ++i)
            rows.append(QJsonArray{characters, i});
    }
    return compact(
        QJsonArray{QJsonObject{{QStringLiteral("index"), 0}, {QStringLiteral("embedding"), rows}}});
}

// What GET "/props" says: the first slot's state (its real context among
// it), its default settings, and the server's own facts.
QJsonObject properties(const Configuration& configuration) {
    const QJsonObject slot{
        {QStringLiteral("id"), 0},
        {QStringLiteral("id_task"), -1},
        {QStringLiteral("n_ctx"), configuration.context()},
        {QStringLiteral("speculative"), false},
        {QStringLiteral("is_processing"), false},
        {QStringLiteral("non_causal"), false},
        {QStringLiteral("params"), currentGenerationSettings(-1)},
        {QStringLiteral("prompt"), QString()},
        {QStringLiteral("next_token"), QJsonObject{{QStringLiteral("has_next_token"), true},
                                                   {QStringLiteral("has_new_line"), false},
                                                   {QStringLiteral("n_remain"), -1},
                                                   {QStringLiteral("n_decoded"), 0},
                                                   {QStringLiteral("stopping_word"), QString()}}},
    };
    return QJsonObject{{QStringLiteral("default_generation_settings"), slot},
                       {QStringLiteral("total_slots"), 1},
                       {QStringLiteral("model_path"), QStringLiteral("model.gguf")},
                       {QStringLiteral("chat_template"), QString()},
                       {QStringLiteral("bos_token"), QStringLiteral("<s>")},
                       {QStringLiteral("eos_token"), QStringLiteral("</s>")},
                       {QStringLiteral("build_info"), QStringLiteral("b4747-c392e509")}};
}

// How the server ends on SIGTERM: its main loop returns while its HTTP
// thread is still joinable, and the C++ runtime aborts.
[[noreturn]] void abortAsTheServerDoes() {
    std::fprintf(stderr, "srv    operator(): operator(): cleaning up before exit...\n"
                         "terminate called without an active exception\n");
    std::fflush(stderr);
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    std::signal(SIGABRT, SIG_DFL);
    std::abort();
}

void waitForever() {
    while (true)
        pause();
}

// Worded as each generation of the server words it.
[[noreturn]] void refuseArgument(const std::string& flag, bool legacy) {
    std::fprintf(stderr, legacy ? "error: unknown argument: %s\n" : "error: invalid argument: %s\n",
                 flag.c_str());
    std::fflush(stderr);
    std::exit(1);
}

} // namespace

int main(int argc, char** argv) {
    const char* record = std::getenv("KAVRO_FAKE_RUNNER_RECORD");
    const bool ignoreTerminate = std::getenv("KAVRO_FAKE_RUNNER_IGNORE_TERM") != nullptr;

    Configuration configuration;
    configuration.legacy = std::getenv("KAVRO_FAKE_RUNNER_LEGACY") != nullptr;
    if (const char* loading = std::getenv("KAVRO_FAKE_RUNNER_LOADING_MS"))
        configuration.loading = std::chrono::milliseconds(std::atoi(loading));

    std::string arguments;
    for (int i = 1; i < argc; ++i)
        arguments += std::string(argv[i]) + "\n";
    if (record != nullptr) {
        writeFile(record, arguments);
        configuration.promptsRecord = std::string(record) + ".prompts";
    }

    const std::set<std::string> withValue{"--model",   "--alias",      "--ctx-size",   "--port",
                                          "--pooling", "--batch-size", "--ubatch-size"};
    // Flags the 2023 server did not know yet.
    const std::set<std::string> newer{"--pooling", "--batch-size", "--ubatch-size", "--no-context-shift"};
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (configuration.legacy && newer.contains(flag))
            refuseArgument(flag, true);
        if (flag == "--embedding" || flag == "--embeddings") {
            configuration.embeddingFlag = true;
            continue;
        }
        if (flag == "--no-context-shift") {
            configuration.contextShift = false;
            continue;
        }
        if (!withValue.contains(flag) || i + 1 >= argc)
            refuseArgument(flag, configuration.legacy);
        const std::string value = argv[++i];
        if (flag == "--port")
            configuration.port = std::atoi(value.c_str());
        else if (flag == "--ctx-size")
            configuration.contextSize = std::atoi(value.c_str());
        else if (flag == "--batch-size")
            configuration.batchSize = std::atoi(value.c_str());
        else if (flag == "--ubatch-size")
            configuration.microBatchSize = std::atoi(value.c_str());
        else if (flag == "--pooling")
            configuration.meanPooling = value == "mean";
    }

    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    if (ignoreTerminate)
        std::signal(SIGTERM, SIG_IGN);
    else
        pthread_sigmask(SIG_BLOCK, &terminate, nullptr); // inherited by every thread started below

    const Clock::time_point started = Clock::now();
    const auto loading = [&configuration, started] {
        return !configuration.legacy && Clock::now() - started < configuration.loading;
    };

    httplib::Server server;
    server.set_keep_alive_max_count(1);
    server.set_pre_routing_handler([&loading](const httplib::Request&, httplib::Response& response) {
        if (!loading())
            return httplib::Server::HandlerResponse::Unhandled;
        answerError(response, 503, "Loading model", "unavailable_error");
        return httplib::Server::HandlerResponse::Handled;
    });
    if (!configuration.legacy) {
        server.Get("/health", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(R"({"status":"ok"})", "application/json; charset=utf-8");
        });
    }
    server.Post("/completion", [&configuration](const httplib::Request& request,
                                                httplib::Response& response) {
        if (configuration.embeddingFlag && !configuration.legacy) {
            answerError(response, 501,
                        "This server does not support completions. Start it without `--embeddings`",
                        "not_supported_error");
            return;
        }
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
        const std::vector<std::string> events = completionEvents(configuration, body);
        response.set_chunked_content_provider("text/event-stream", [events](size_t, httplib::DataSink& sink) {
            for (const std::string& piece : events) {
                if (!sink.write(piece.data(), piece.size()))
                    return false;
            }
            sink.done();
            return true;
        });
    });
    server.Post("/embedding", [&configuration](const httplib::Request& request, httplib::Response& response) {
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
        if (const char* refusal = embeddingRefusal(configuration, body)) {
            answerError(response, 500, refusal, "server_error");
            return;
        }
        response.set_content(embeddingReply(configuration, body), "application/json; charset=utf-8");
    });
    if (!configuration.legacy) {
        server.Get("/props", [&configuration](const httplib::Request&, httplib::Response& response) {
            response.set_content(compact(properties(configuration)), "application/json; charset=utf-8");
        });
        server.Post("/tokenize", [](const httplib::Request& request, httplib::Response& response) {
            const QJsonObject body =
                QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
            const bool special = body.value(QStringLiteral("add_special")).toBool(false);
            const int count = tokensOf(body.value(QStringLiteral("content")).toString()) + (special ? 1 : 0);
            QJsonArray tokens;
            for (int i = 0; i < count; ++i)
                tokens.append(i == 0 && special ? 1 : 300 + i % 50);
            response.set_content(compact(QJsonObject{{QStringLiteral("tokens"), tokens}}),
                                 "application/json; charset=utf-8");
        });
    }

    const bool bound = configuration.port > 0 && server.bind_to_port("127.0.0.1", configuration.port);
    if (!bound) {
        std::fprintf(stderr, "main: couldn't bind HTTP server socket, hostname: 127.0.0.1, port: %d\n",
                     configuration.port);
        std::fflush(stderr);
    }
    if (record != nullptr)
        writeFile(std::string(record) + ".ready", bound ? "listening" : "bind-failed");
    if (!bound)
        return 1;
    std::fprintf(stderr, "main: HTTP server is listening, hostname: 127.0.0.1, port: %d\n",
                 configuration.port);
    std::fflush(stderr);

    if (ignoreTerminate) {
        server.listen_after_bind();
        waitForever();
    }

    std::atomic<bool> listenReturned{false};
    std::atomic<bool> stoppedWhileLoading{false};
    std::thread stopper([&server, &terminate, &listenReturned, &stoppedWhileLoading, &loading] {
        int signal = 0;
        sigwait(&terminate, &signal);
        // The server takes SIGTERM as a request to stop only once its model is loaded.
        stoppedWhileLoading = loading();
        // stop() does nothing to a server that has not begun listening yet: repeat it.
        while (!listenReturned) {
            server.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    server.listen_after_bind();
    listenReturned = true;
    stopper.join();
    if (stoppedWhileLoading) {
        std::signal(SIGTERM, SIG_DFL);
        pthread_sigmask(SIG_UNBLOCK, &terminate, nullptr);
        raise(SIGTERM);
    }
    if (!configuration.legacy)
        abortAsTheServerDoes();
    return 0;
}
