#pragma once

// The analytics events several views share: a saved summary, a message sent
// in a chat, a dismissed summary offer.
//
//   captureSavedDocument(analytics, summary);                       // Iris panel, on save
//   captureInteractedWithChat(analytics, ChatLocation::search, chats, std::nullopt);
//   captureInteractedWithChatFor(analytics, ChatLocation::iris, chats, summary);
//   captureDismissedSummary(analytics, engine.dismissedURL());       // none: no properties
//
// Only the listed properties are sent: counts, the kind of summary, where the
// chat happened and, for a dismissed offer, the page's address. Never a
// summary's text, a title or the user's words. None of them fails: delivery
// belongs to the client.
//
// Main thread (the client's).

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace kavro {

class AnalyticsClient;
class Summary;
struct Chat;
enum class SummaryType : qint64;

enum class ChatLocation { iris, dashboard, search };

// "Iris", "Dashboard", "Search".
[[nodiscard]] QString analyticsValue(ChatLocation location);
// "Article", "PDF", "txt", "Video", "Meeting".
[[nodiscard]] QString analyticsValue(SummaryType type);

// "savedDocument": "minutesSaved", "summaryType".
void captureSavedDocument(AnalyticsClient& analytics, Summary summary);
// "interactedWithChat": "location", "chatCount", and "summaryType" when a summary is given.
void captureInteractedWithChat(AnalyticsClient& analytics, ChatLocation location, QList<Chat> chats,
                               std::optional<Summary> summary);
// "interactedWithChat" about one summary's chat: "location", "summaryType", "chatCount".
void captureInteractedWithChatFor(AnalyticsClient& analytics, ChatLocation location, QList<Chat> chats,
                                  Summary summary);
// "dismissedSummary": "site" with the offer's address; by name alone without one.
void captureDismissedSummary(AnalyticsClient& analytics, std::optional<QUrl> url);

} // namespace kavro
