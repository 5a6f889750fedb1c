#pragma once

// A chat engine: answers a question from passages retrieved for it and from
// the last messages of the conversation, streaming the model's reply into
// state that a chat view draws as it grows. This base holds what every
// chatter shares (the observable state, the answering procedure with its
// retry rule, the reply stream and its completion); a chatter adds its guard,
// its retrieval, its prompt and what it does after a reply.
//
//   SummaryChatter chatter({vectorDB, factory, notifications});
//   co_await chatter.respond(Chat::question(text), false, 10, 1.0);  // returns once streaming
//   connect(&chatter, &Chatter::builtResponseChanged, view, &View::update);
//
// Answering a question q:
//  1. the guard (may throw before anything changes);
//  2. unless this call is a retry: a new reply id is reserved (nextChatUUID),
//     q is appended and isGeneratingResponse set; a reply still streaming for
//     an earlier question is stopped and its partial text dropped;
//  3. retrieval; when the local model server cannot answer yet
//     (SLlamaClientError::invalidURLResponse) it is tried again after
//     `retryDelay` seconds, `retries` more times; any other failure, or the
//     retries used up, withdraws q (every message equal to it), returns the
//     chatter to idle and throws;
//  4. each source's passages joined with ".", the last five messages as
//     "User: ..." / "You: ..." lines, both put into the chatter's prompt in one
//     pass (text inside a passage is never taken for a placeholder);
//  5. the model streams the reply: a first piece of one or two line feeds is
//     dropped, every other piece appended to builtResponse. When it completes,
//     the trimmed reply is appended with the reserved id; when it fails, the
//     failure is logged ("Failed to respond to user:"), posted as an error
//     pill, and the chatter returns to idle, its partial reply dropped.
// respond() returns once the stream has started.
//
// cancel() ends the question in progress: a retry wait ends without retrying
// (respond() then throws CancellationError and q is withdrawn), a stream is
// stopped and its partial reply dropped (q stays); the chatter is idle after it.
//
// Threads: a chatter lives on the main thread; every call and every change of
// its state happens there. Retrieval and the model's work run on their own
// workers and the network.

#include "chat/chat.h"

#include <QCoro/QCoroTask>

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

class QTimer;

#include <exception>
#include <memory>
#include <utility>

namespace kavro {

class AppNotifications;
class LanguageModelFactory;

class Chatter : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Chatter)
    Q_PROPERTY(QList<kavro::Chat> chats READ chats NOTIFY chatsChanged)
    Q_PROPERTY(bool isGeneratingResponse READ isGeneratingResponse NOTIFY isGeneratingResponseChanged)
    Q_PROPERTY(QString builtResponse READ builtResponse NOTIFY builtResponseChanged)
    Q_PROPERTY(QUuid nextChatUUID READ nextChatUUID NOTIFY nextChatUUIDChanged)

public:
    // Messages of the conversation that go into a prompt.
    static constexpr int kLastNChats = 5;

    ~Chatter() override;

    // The conversation, oldest first.
    [[nodiscard]] const QList<Chat>& chats() const { return m_chats; }
    // From a question's append until its reply, failure or cancellation.
    [[nodiscard]] bool isGeneratingResponse() const { return m_isGeneratingResponse; }
    // The reply received so far.
    [[nodiscard]] const QString& builtResponse() const { return m_builtResponse; }
    // The id reserved for the reply in progress; null when none.
    [[nodiscard]] const QUuid& nextChatUUID() const { return m_nextChatUUID; }

    // Answers `question` (see above). `retryDelay` is in seconds; a negative
    // or non-finite one counts as 0.
    [[nodiscard]] virtual QCoro::Task<void> respond(Chat question, bool isRetry, int retries,
                                                    double retryDelay) = 0;

    // Ends the question in progress, if any (see above).
    void cancel();

    // "User: text" / "You: text" lines of the last `count` messages.
    [[nodiscard]] static QString history(const QList<Chat>& chats, int count = kLastNChats);
    // `text` with every placeholder replaced by its value in one pass: text
    // that a value brings in is never searched for placeholders.
    [[nodiscard]] static QString fillTemplate(const QString& text,
                                              const QList<std::pair<QString, QString>>& values);

signals:
    void chatsChanged();
    void isGeneratingResponseChanged();
    void builtResponseChanged();
    void nextChatUUIDChanged();
    // cancel() was called; ends a retry wait.
    void cancelled();

protected:
    struct Environment {
        std::shared_ptr<const LanguageModelFactory> languageModelFactory;
        // Where stream failures are posted as pills.
        QPointer<AppNotifications> notifications;
    };

    explicit Chatter(Environment environment, QObject* parent = nullptr);

    // The answering procedure; `saveAfterReply` is handed to replyAppended().
    [[nodiscard]] QCoro::Task<void> answer(Chat question, bool isRetry, int retries, double retryDelay,
                                           bool saveAfterReply);

    // Throws when this chatter cannot answer now; nothing has changed yet.
    virtual void guard() const {}
    // The passages for `query`, one list per source.
    [[nodiscard]] virtual QCoro::Task<QList<QStringList>> retrieve(QString query) = 0;
    // The system prompt from each source's joined passages and the history lines.
    [[nodiscard]] virtual QString prompt(const QStringList& contexts, const QString& history) const = 0;
    // After a completed reply was appended.
    virtual void replyAppended(bool saveAfterReply) { Q_UNUSED(saveAfterReply); }

    // Logs `line` with the error at level 1 and posts the error's description
    // as an error pill (5 seconds, no action).
    void reportFailure(const char* line, const std::exception_ptr& error);

    void setChats(QList<Chat> chats);

private:
    static QCoro::Task<void> finalizeResponse(QPointer<Chatter> self, quint64 generation,
                                              std::exception_ptr error, bool saveAfterReply);
    void appendPiece(quint64 generation, const QString& piece);
    // Removes every message equal to `question`; when `generation` is still
    // current, also returns the chatter to idle.
    void withdraw(const Chat& question, quint64 generation);
    void becomeIdle();
    void setGenerating(bool generating);
    void setBuiltResponse(QString text);
    void setNextChatUUID(QUuid id);

    Environment m_environment;
    QList<Chat> m_chats;
    bool m_isGeneratingResponse = false;
    QString m_builtResponse;
    QUuid m_nextChatUUID;
    // Numbers each question; a stream or a retry of an older number is stale.
    quint64 m_generation = 0;
    // The wait before a retry, while one runs; cancel() ends it early.
    std::weak_ptr<QTimer> m_retryWait;
};

} // namespace kavro
