#pragma once

// Answers questions over everything the user has: two passages of the local
// vector store across all summaries and two passages of the connected cloud
// sources, from the current retrieval provider. The search popup's chat uses
// it while "chat_using_carbon_in_hybrid" is on; its conversations are never
// written to disk.
//
//   CarbonChatter chatter({vectorDB, factory, &notifications, &providers});
//   co_await chatter.respond(Chat::question(text), false, 10, 1.0);   // returns once streaming
//
// Retrieval asks the vector store first (its failures follow the retry rule
// of Chatter) and then the provider read from the slot at that moment. The
// cloud is a bonus, never a reason to fail: when the provider fails (the
// service unreachable, an error status, signed out) the failure is logged at
// level 2 ("Cloud passages unavailable, answering from local passages:") and
// the answer draws on the local passages alone.
//
// Threads: as Chatter (the main thread).

#include "chat/chatter.h"

#include <functional>
#include <memory>

namespace kavro {

class RetrievalProviderSlot;
class VectorDB;

class CarbonChatter final : public Chatter {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CarbonChatter)

public:
    // Passages retrieved from each source per question.
    static constexpr int kPassageCount = 2;

    struct Environment {
        // Must outlive the chatter.
        VectorDB& vectorDB;
        std::shared_ptr<const LanguageModelFactory> languageModelFactory;
        // Where stream failures are posted as pills; may be null.
        AppNotifications* notifications = nullptr;
        // The current retrieval provider; null answers from local passages alone.
        QPointer<RetrievalProviderSlot> providers;
    };

    explicit CarbonChatter(Environment environment, QObject* parent = nullptr);
    ~CarbonChatter() override;

    [[nodiscard]] QCoro::Task<void> respond(Chat question, bool isRetry, int retries,
                                            double retryDelay) override;

protected:
    [[nodiscard]] QCoro::Task<QList<QStringList>> retrieve(QString query) override;
    [[nodiscard]] QString prompt(const QStringList& contexts, const QString& history) const override;

private:
    VectorDB& m_vectorDB;
    QPointer<RetrievalProviderSlot> m_providers;
};

// The search popup's chatter, made at each entry into its chat: a CarbonChatter
// while `withRetrieval` ("chat_using_carbon_in_hybrid"), a SummaryChatter over
// the local vector store alone otherwise. The composition root makes the
// factory; the popup only asks it.
using SearchChatterFactory = std::function<std::unique_ptr<Chatter>(bool withRetrieval)>;
[[nodiscard]] SearchChatterFactory searchChatterFactory(CarbonChatter::Environment environment);

} // namespace kavro
