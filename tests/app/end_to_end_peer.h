#pragma once

// The outside world of the end-to-end test, on one loopback port: the web
// page the reading window shows, and the hosted chat-completion service the
// application is pointed at ("<origin>/v1", the service's wire format).
//
// GET  the article's path       the article as HTML
// POST /v1/chat/completions     streamed "chat.completion.chunk" records
//                               ending with "data: [DONE]": a summary for
//                               the summary prompt, three "Question:" lines
//                               for the suggestion prompt; 400 otherwise
// POST /v1/embeddings           one 1536-wide embedding per input
//
// Every API request must carry "Bearer <key>" (else 401, as the service
// answers). The first summary stops after its header and first bullet until
// releaseSummary(), so the test can watch the panel while the model writes.
//
//   EndToEndPeer peer("sk-test");
//   peer.articleURL();  peer.apiBaseURL();
//   ... peer.waitForHeldSummary() ... peer.releaseSummary();
//
// Thread contract: the server answers on its own threads; every member may be
// called from any thread.

#include "support/loopback_listener.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace kavro::test {

class EndToEndPeer final {
public:
    // The article: its title, and the paragraphs the window and the page show.
    static QString articleTitle();
    static QStringList articleParagraphs();
    // What the model writes: the summary's header and bullets, and the questions.
    static QString summaryHeader();
    static QStringList summaryBullets();
    static QStringList suggestedQuestions();
    // The width of the embeddings it delivers (the hosted model's).
    static constexpr int kEmbeddingWidth = 1536;

    explicit EndToEndPeer(std::string apiKey);
    ~EndToEndPeer();
    EndToEndPeer(const EndToEndPeer&) = delete;
    EndToEndPeer& operator=(const EndToEndPeer&) = delete;

    [[nodiscard]] QUrl articleURL() const;
    // "http://127.0.0.1:<port>/v1"
    [[nodiscard]] QString apiBaseURL() const;

    // Whether the first summary has written its first bullet and waits.
    [[nodiscard]] bool summaryHeld() const;
    // Lets the held summary (and every later one) write to the end.
    void releaseSummary();

    struct Counts {
        int articleDownloads = 0;
        int summaries = 0;
        int suggestions = 0;
        int embeddings = 0;
        int unauthorized = 0;
        int unknownPrompts = 0;
    };
    [[nodiscard]] Counts counts() const;

private:
    void serveArticle(httplib::Response& response);
    void handleChat(const httplib::Request& request, httplib::Response& response);
    void handleEmbeddings(const httplib::Request& request, httplib::Response& response);
    [[nodiscard]] bool authorize(const httplib::Request& request, httplib::Response& response);
    // Blocks the server thread while the summary is held; false when the server stops meanwhile.
    [[nodiscard]] bool waitWhileHeld();

    std::string m_apiKey;
    std::unique_ptr<httplib::Server> m_server;
    LoopbackListener m_listener;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
    bool m_held = false;
    bool m_stopping = false;
    Counts m_counts;
};

} // namespace kavro::test
