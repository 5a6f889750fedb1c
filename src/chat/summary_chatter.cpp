#include "chat/summary_chatter.h"

#include "chat/chat_errors.h"
#include "chat/chat_history_file.h"
#include "chat/chat_texts.h"
#include "foundation/app_notifications.h"
#include "foundation/log.h"
#include "foundation/worker_call.h"
#include "storage/vector_db.h"

#include <QCoro/QCoroFuture>

#include <QThreadPool>

namespace kavro {

namespace {

namespace Texts = ChatTexts;

} // namespace

SummaryChatter::SummaryChatter(Environment environment, QObject* parent)
    : Chatter(Chatter::Environment{std::move(environment.languageModelFactory), environment.notifications},
              parent)
    , m_vectorDB(environment.vectorDB) {}

SummaryChatter::~SummaryChatter() = default;

QCoro::Task<void> SummaryChatter::setSummary(Summary summary, bool shouldLoadChats) {
    const QPointer<SummaryChatter> self(this);
    m_summary = summary;
    emit summaryChanged();
    QString collection = co_await m_vectorDB.collectionID(summary);
    if (!self)
        co_return;
    m_collection = std::move(collection);
    emit collectionChanged();
    if (!shouldLoadChats)
        co_return;
    try {
        co_await loadChats();
    } catch (...) {
        // A missing or unreadable history leaves the conversation as it was.
    }
}

QCoro::Task<void> SummaryChatter::respond(Chat question, bool isRetry, int retries, double retryDelay,
                                          bool shouldSaveChat) {
    return answer(std::move(question), isRetry, retries, retryDelay, shouldSaveChat);
}

QCoro::Task<void> SummaryChatter::respond(Chat question, bool isRetry, int retries, double retryDelay) {
    return answer(std::move(question), isRetry, retries, retryDelay, false);
}

QCoro::Task<void> SummaryChatter::loadChats() {
    const QPointer<SummaryChatter> self(this);
    if (!m_summary)
        throw SCError(SCErrorCase::noSummary);
    auto reading = startOnWorker(QThreadPool::globalInstance(),
                                 [id = m_summary->id()] { return ChatHistoryFile::read(id); });
    QList<Chat> chats = unwrap(co_await reading);
    if (!self)
        co_return;
    setChats(std::move(chats));
}

void SummaryChatter::saveChats() {
    if (!m_summary)
        throw SCError(SCErrorCase::noSummary);
    ChatHistoryFile::write(m_summary->id(), chats());
}

void SummaryChatter::guard() const {
    if (m_summary && !m_collection)
        throw SCError(SCErrorCase::noCollectionSet);
}

QCoro::Task<QList<QStringList>> SummaryChatter::retrieve(QString query) {
    // Copied before the first suspension: nothing of the chatter is read after it.
    VectorDB& store = m_vectorDB;
    const std::optional<QString> collection = m_collection;
    // One awaited call per branch: GCC 12 mishandles co_await inside a conditional expression.
    QStringList passages;
    if (collection) {
        auto search = store.search(*collection, std::move(query), kPassageCount);
        passages = co_await std::move(search);
    } else {
        auto search = store.search(std::move(query), kPassageCount);
        passages = co_await std::move(search);
    }
    QList<QStringList> sources;
    sources.append(std::move(passages));
    co_return sources;
}

QString SummaryChatter::prompt(const QStringList& contexts, const QString& history) const {
    return fillTemplate(QString::fromUtf8(Texts::kSummaryChatTemplate),
                        {{QString::fromLatin1(Texts::kContextPlaceholder), contexts.value(0)},
                         {QString::fromLatin1(Texts::kChatsPlaceholder), history}});
}

void SummaryChatter::replyAppended(bool saveAfterReply) {
    if (!saveAfterReply)
        return;
    try {
        saveChats();
    } catch (...) {
        reportFailure(Texts::kFailedToSaveChats, std::current_exception());
    }
}

} // namespace kavro
