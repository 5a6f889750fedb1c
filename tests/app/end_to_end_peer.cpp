#include "end_to_end_peer.h"

#include "summarization/summarization_texts.h"

#include "support/chat_completion_wire.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <chrono>
#include <cmath>
#include <stdexcept>

namespace kavro::test {

namespace {

using namespace chat_completion_wire;

constexpr char kArticlePath[] = "/science/2026/12/what-the-honeybees-dance-tells-the-hive";

QString systemPromptOf(const QJsonObject& query) {
    for (const QJsonValue& message : query.value(QStringLiteral("messages")).toArray()) {
        if (message.toObject().value(QStringLiteral("role")).toString() == QLatin1String("system"))
            return message.toObject().value(QStringLiteral("content")).toString();
    }
    return {};
}

// A unit vector that depends on the text only.
QJsonArray embeddingOf(const QString& text) {
    const QByteArray digest = QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
    QJsonArray vector;
    const double scale = 1.0 / std::sqrt(double(EndToEndPeer::kEmbeddingWidth));
    for (int index = 0; index < EndToEndPeer::kEmbeddingWidth; ++index) {
        const auto byte = static_cast<unsigned char>(digest[index % digest.size()]);
        vector.append(((byte + index) % 2 == 0 ? 1.0 : -1.0) * scale);
    }
    return vector;
}

} // namespace

QString EndToEndPeer::articleTitle() {
    return QStringLiteral("What the honeybee's dance tells the hive");
}

QStringList EndToEndPeer::articleParagraphs() {
    return {
        QStringLiteral("By Ada Whitlock. 9 min read."),
        QStringLiteral(
            "A forager that has found a rich patch of flowers returns to the hive and dances. She runs a "
            "short straight line across the comb, waggling her body, then loops back and runs it again, "
            "and the sisters that follow her learn where the flowers are."),
        QStringLiteral(
            "The biologist Karl von Frisch spent decades decoding the dance. The angle of the straight run "
            "against the vertical comb gives the direction of the food against the sun, and the length of "
            "the waggle gives its distance, roughly one second for every kilometre."),
        QStringLiteral(
            "Later researchers tested the idea with radar. They fitted bees with tiny transponders and "
            "watched recruits fly straight towards the place the dancer had described, correcting their "
            "course only in the last few metres, where scent takes over from the message."),
        QStringLiteral(
            "The dance is not perfect. Bees make errors of several degrees, and colonies in dense "
            "forests seem to rely on it less than colonies in open country, where flowers are scattered "
            "widely and a precise direction saves a long search."),
        QStringLiteral(
            "Young bees also learn. A recent study found that bees which never watched an experienced "
            "dancer made sloppier dances, with larger errors in angle and distance, and that the mistakes "
            "shrank as they grew older but never vanished entirely."),
        QStringLiteral(
            "The findings suggest that the dance, long described as pure instinct, is partly a learned "
            "skill passed from one generation of workers to the next, a small form of culture inside the "
            "hive that scientists are only beginning to measure."),
    };
}

QString EndToEndPeer::summaryHeader() {
    return QStringLiteral("How bees describe the way to food");
}

QStringList EndToEndPeer::summaryBullets() {
    return {QStringLiteral("The waggle dance encodes the direction and distance of flowers"),
            QStringLiteral("Radar tracking showed recruits fly straight to the described place"),
            QStringLiteral("Young bees learn to dance better by watching experienced dancers")};
}

QStringList EndToEndPeer::suggestedQuestions() {
    return {QStringLiteral("Who decoded the honeybee's dance?"),
            QStringLiteral("How did researchers test the dance with radar?"),
            QStringLiteral("Is the dance instinct or learned?")};
}

EndToEndPeer::EndToEndPeer(std::string apiKey)
    : m_apiKey(std::move(apiKey))
    , m_server(std::make_unique<httplib::Server>()) {
    m_server->set_tcp_nodelay(true);
    // One request per connection, so stopping never waits for an idle keep-alive.
    m_server->set_keep_alive_max_count(1);
    m_server->Get(kArticlePath,
                  [this](const httplib::Request&, httplib::Response& response) { serveArticle(response); });
    m_server->Post("/v1/chat/completions",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       handleChat(request, response);
                   });
    m_server->Post("/v1/embeddings", [this](const httplib::Request& request, httplib::Response& response) {
        handleEmbeddings(request, response);
    });
    m_port = m_listener.start(*m_server, "the end-to-end peer");
}

EndToEndPeer::~EndToEndPeer() {
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_listener.stop();
}

QUrl EndToEndPeer::articleURL() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(QLatin1String(kArticlePath)));
}

QString EndToEndPeer::apiBaseURL() const {
    return QStringLiteral("http://127.0.0.1:%1/v1").arg(m_port);
}

bool EndToEndPeer::summaryHeld() const {
    const std::lock_guard lock(m_mutex);
    return m_held;
}

void EndToEndPeer::releaseSummary() {
    {
        const std::lock_guard lock(m_mutex);
        m_released = true;
    }
    m_changed.notify_all();
}

EndToEndPeer::Counts EndToEndPeer::counts() const {
    const std::lock_guard lock(m_mutex);
    return m_counts;
}

void EndToEndPeer::serveArticle(httplib::Response& response) {
    {
        const std::lock_guard lock(m_mutex);
        ++m_counts.articleDownloads;
    }
    QString body;
    for (const QString& paragraph : articleParagraphs())
        body += QStringLiteral("<p>%1</p>\n").arg(paragraph.toHtmlEscaped());
    const QString html =
        QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title></head><body>"
                       "<nav>Home World Travel Climate</nav><article><h1>%1</h1>\n%2</article>"
                       "<footer>Share this article</footer></body></html>")
            .arg(articleTitle().toHtmlEscaped(), body);
    response.set_content(html.toStdString(), "text/html; charset=utf-8");
}

bool EndToEndPeer::authorize(const httplib::Request& request, httplib::Response& response) {
    if (request.get_header_value("Authorization") == "Bearer " + m_apiKey)
        return true;
    {
        const std::lock_guard lock(m_mutex);
        ++m_counts.unauthorized;
    }
    response.status = 401;
    response.set_content(errorRecord("Incorrect API key provided."), "application/json");
    return false;
}

bool EndToEndPeer::waitWhileHeld() {
    std::unique_lock lock(m_mutex);
    if (m_released)
        return true;
    m_held = true;
    m_changed.wait(lock, [this] { return m_released || m_stopping; });
    m_held = false;
    return !m_stopping;
}

void EndToEndPeer::handleChat(const httplib::Request& request, httplib::Response& response) {
    if (!authorize(request, response))
        return;
    const QJsonObject query = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
    const QString systemPrompt = systemPromptOf(query);

    // The pieces before and after the point where the first summary waits.
    QStringList before;
    QStringList after;
    bool holds = false;
    {
        const std::lock_guard lock(m_mutex);
        if (systemPrompt == QLatin1String(SummarizationTexts::kSummaryPrompt)) {
            holds = ++m_counts.summaries == 1;
        } else if (systemPrompt == QLatin1String(SummarizationTexts::kSuggestionPrompt)) {
            ++m_counts.suggestions;
        } else {
            ++m_counts.unknownPrompts;
            response.status = 400;
            response.set_content(errorRecord("Unexpected prompt."), "application/json");
            return;
        }
    }
    if (systemPrompt == QLatin1String(SummarizationTexts::kSummaryPrompt)) {
        const QStringList bullets = summaryBullets();
        before = {QStringLiteral("Header: "), summaryHeader(), QStringLiteral("\nSummary:\n"),
                  QStringLiteral("- ") + bullets[0] + u'\n'};
        after = {QStringLiteral("- ") + bullets[1] + u'\n', QStringLiteral("- ") + bullets[2]};
    } else {
        for (const QString& question : suggestedQuestions())
            before.append(QStringLiteral("Question: ") + question + u'\n');
    }

    response.set_chunked_content_provider("text/event-stream",
                                          [this, before, after, holds](size_t, httplib::DataSink& sink) {
                                              const auto send = [&sink](const std::string& event) {
                                                  return sink.write(event.data(), event.size());
                                              };
                                              if (!send(roleEvent()))
                                                  return false;
                                              for (const QString& piece : before) {
                                                  if (!send(pieceEvent(piece)))
                                                      return false;
                                              }
                                              if (holds && !waitWhileHeld())
                                                  return false;
                                              for (const QString& piece : after) {
                                                  if (!send(pieceEvent(piece)))
                                                      return false;
                                              }
                                              if (!send(finishEvent()) || !send(kDoneEvent))
                                                  return false;
                                              sink.done();
                                              return true;
                                          });
}

void EndToEndPeer::handleEmbeddings(const httplib::Request& request, httplib::Response& response) {
    if (!authorize(request, response))
        return;
    {
        const std::lock_guard lock(m_mutex);
        ++m_counts.embeddings;
    }
    const QJsonObject query = QJsonDocument::fromJson(QByteArray::fromStdString(request.body)).object();
    const QJsonArray data{embeddingRecord(embeddingOf(query.value(QStringLiteral("input")).toString()))};
    response.set_content(embeddingsReply(data, query.value(QStringLiteral("model"))), "application/json");
}

} // namespace kavro::test
