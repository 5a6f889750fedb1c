// Plays `llama-runner` for the process handler's tests: built as an
// executable of that name beside the test binary.
//
// It writes its arguments, one per line, to the file named by
// KAVRO_FAKE_RUNNER_RECORD, then serves a small llama.cpp server on the port
// given after "--port": POST "/completion" streams "Hello", " world" and a
// final event; POST "/embedding" answers [character count of the content, 0.5].
// Once it listens (or failed to bind) it writes "listening" or "bind-failed" to
// the record file's ".ready" companion. It exits with status 0 on SIGTERM,
// unless KAVRO_FAKE_RUNNER_IGNORE_TERM is set: then only SIGKILL stops it.

#include <httplib.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

void writeFile(const std::string& path, const std::string& text) {
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << text;
    }
    std::rename(temporary.c_str(), path.c_str());
}

std::string event(const std::string& content, bool stop) {
    const QJsonObject object{{QStringLiteral("content"), QString::fromStdString(content)},
                             {QStringLiteral("stop"), stop}};
    return "data: " + QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString() + "\n\n";
}

void waitForever() {
    while (true)
        pause();
}

} // namespace

int main(int argc, char** argv) {
    const char* record = std::getenv("KAVRO_FAKE_RUNNER_RECORD");
    const bool ignoreTerminate = std::getenv("KAVRO_FAKE_RUNNER_IGNORE_TERM") != nullptr;

    int port = 0;
    std::string arguments;
    for (int i = 1; i < argc; ++i) {
        arguments += std::string(argv[i]) + "\n";
        if (std::string(argv[i]) == "--port" && i + 1 < argc)
            port = std::atoi(argv[i + 1]);
    }
    if (record != nullptr)
        writeFile(record, arguments);

    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    if (ignoreTerminate)
        std::signal(SIGTERM, SIG_IGN);
    else
        pthread_sigmask(SIG_BLOCK, &terminate, nullptr); // inherited by every thread started below

    httplib::Server server;
    server.set_keep_alive_max_count(1);
    server.Post("/completion", [](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/event-stream", [](size_t, httplib::DataSink& sink) {
            for (const std::string& piece :
                 {event("Hello", false), event(" world", false), event("", true)}) {
                if (!sink.write(piece.data(), piece.size()))
                    return false;
            }
            sink.done();
            return true;
        });
    });
    server.Post("/embedding", [](const httplib::Request& request, httplib::Response& response) {
        const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
        const double length = static_cast<double>(body.value(QStringLiteral("content")).toString().size());
        const QJsonObject reply{{QStringLiteral("embedding"), QJsonArray{length, 0.5}}};
        response.set_content(QJsonDocument(reply).toJson(QJsonDocument::Compact).toStdString(),
                             "application/json");
    });

    const bool bound = port > 0 && server.bind_to_port("127.0.0.1", port);
    if (record != nullptr)
        writeFile(std::string(record) + ".ready", bound ? "listening" : "bind-failed");

    if (ignoreTerminate) {
        if (bound)
            server.listen_after_bind();
        waitForever();
    }

    std::atomic<bool> listenReturned{false};
    std::thread stopper([&server, &terminate, &listenReturned] {
        int signal = 0;
        sigwait(&terminate, &signal);
        // stop() does nothing to a server that has not begun listening yet: repeat it.
        while (!listenReturned) {
            server.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    if (bound)
        server.listen_after_bind();
    listenReturned = true;
    stopper.join();
    return 0;
}
