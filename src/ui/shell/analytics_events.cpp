#include "ui/shell/analytics_events.h"

#include "backend/analytics_client.h"
#include "chat/chat.h"
#include "storage/summary.h"
#include "ui/shell/shell_texts.h"

#include <QJsonObject>

namespace kavro {

QString analyticsValue(ChatLocation location) {
    switch (location) {
    case ChatLocation::iris:
        return QStringLiteral("Iris");
    case ChatLocation::dashboard:
        return QStringLiteral("Dashboard");
    case ChatLocation::search:
        return QStringLiteral("Search");
    }
    return {};
}

QString analyticsValue(SummaryType type) {
    // The events name a kind as the summary's own text does.
    return toString(type);
}

void captureSavedDocument(AnalyticsClient& analytics, Summary summary) {
    analytics.capture(
        QString::fromLatin1(ShellTexts::savedDocumentEvent),
        {{QString::fromLatin1(ShellTexts::minutesSavedProperty), summary.readingTime()},
         {QString::fromLatin1(ShellTexts::summaryTypeProperty), analyticsValue(summary.summaryType())}});
}

void captureInteractedWithChat(AnalyticsClient& analytics, ChatLocation location, QList<Chat> chats,
                               std::optional<Summary> summary) {
    QJsonObject properties{
        {QString::fromLatin1(ShellTexts::locationProperty), analyticsValue(location)},
        {QString::fromLatin1(ShellTexts::chatCountProperty), static_cast<qint64>(chats.size())},
    };
    if (summary)
        properties.insert(QString::fromLatin1(ShellTexts::summaryTypeProperty),
                          analyticsValue(summary->summaryType()));
    analytics.capture(QString::fromLatin1(ShellTexts::interactedWithChatEvent), properties);
}

void captureInteractedWithChatFor(AnalyticsClient& analytics, ChatLocation location, QList<Chat> chats,
                                  Summary summary) {
    captureInteractedWithChat(analytics, location, std::move(chats), std::move(summary));
}

void captureDismissedSummary(AnalyticsClient& analytics, std::optional<QUrl> url) {
    if (!url) {
        analytics.capture(QString::fromLatin1(ShellTexts::dismissedSummaryEvent));
        return;
    }
    analytics.capture(QString::fromLatin1(ShellTexts::dismissedSummaryEvent),
                      {{QString::fromLatin1(ShellTexts::siteProperty), url->toString()}});
}

} // namespace kavro
