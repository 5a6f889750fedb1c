#pragma once

// The dashboard's own texts: labels shown as they stand (never translated),
// the analytics events of the Summaries panel and its log line.

#include <QLatin1String>
#include <QStringView>

namespace kavro::DashboardTexts {

// The sort orders, in menu order.
inline constexpr QLatin1String mostRecent{"Most Recent"};
inline constexpr QLatin1String leastRecent{"Least Recent"};
inline constexpr QLatin1String aToZ{"A - Z"};
inline constexpr QLatin1String zToA{"Z - A"};

// The type filters, in menu order.
inline constexpr QLatin1String article{"Article"};
inline constexpr QLatin1String video{"Video"};
inline constexpr QLatin1String pdf{"PDF"};
inline constexpr QLatin1String textFiles{"Text Files"};
inline constexpr QLatin1String meeting{"Meeting"};

// The filter menu's label without filters, and after the count of filters.
inline constexpr QLatin1String filterBy{"Filter by"};
inline constexpr QLatin1String filtersSuffix{" Filters"};

// The header: "<n> Summaries" (never inflected) under "[<h> hour(s) ]<m> minute(s) saved".
inline constexpr QLatin1String summariesSuffix{" Summaries"};
inline constexpr QLatin1String hourSingular{" hour "};
inline constexpr QLatin1String hourPlural{" hours "};
inline constexpr QLatin1String minuteSingular{" minute "};
inline constexpr QLatin1String minutePlural{" minutes "};
inline constexpr QLatin1String saved{"saved"};

// The selection toggle and the floating toolbar.
inline constexpr QLatin1String select{"Select"};
inline constexpr QLatin1String deleteLabel{"Delete"};
inline constexpr QLatin1String deselectAllPrefix{"Deselect all ("};
inline constexpr QLatin1String deselectAllSuffix{")"};

// Analytics events, sent without properties.
inline constexpr QLatin1String sortedSummariesEvent{"sortedSummaries"};
inline constexpr QLatin1String filteredSummariesEvent{"filteredSummaries"};

// Logged at level 1 with the error when a multi-delete fails.
inline constexpr QLatin1String deletingSummariesFailed{"Deleting Summaries Failed"};
// Logged at level 2 when a deleted summary's file could not be removed.
inline constexpr QLatin1String summaryFileNotRemoved{"Could not remove a deleted summary's file"};

} // namespace kavro::DashboardTexts

namespace kavro::DashboardTexts {

// The dashboard window: the panels' labels in the switcher, the search bar's
// prompt and its key caps.
inline constexpr QLatin1String todayPanel{"Today"};
inline constexpr QLatin1String summariesPanel{"Summaries"};
inline constexpr QLatin1String smartTasksPanel{"Smart Tasks"};
inline constexpr QLatin1String searchBarPrompt{"What was my last summary?"};
inline constexpr QStringView commandKeyCap{u"\u2318"}; // ⌘
inline constexpr QLatin1String slashKeyCap{"/"};
// Sent on every press of the search bar, with the number of stored summaries.
inline constexpr QLatin1String useSearchBarEvent{"useSearchBar"};
inline constexpr QLatin1String summaryCountProperty{"summaryCount"};
// Logged at level 2 when the summaries could not be counted for that event.
inline constexpr QLatin1String searchBarCountFailed{
    "Could not count the summaries for the search bar's event"};

// The drop overlay.
inline constexpr QStringView dropTitle{u"Drop it like it\u2019s hot"};
inline constexpr QLatin1String dropSubtitle{
    "Drop documents or paste links anywhere and we will summarize it for you"};

// The smart-tasks teaser.
inline constexpr QLatin1String smartTasksAre{"Smart tasks are"};
inline constexpr QLatin1String comingSoon{"coming soon"};
inline constexpr QLatin1String smartTasksPitch{"Live stress-free and let Kavro manage your tasklist"};
inline constexpr QLatin1String notifyMe{"Notify Me"};
inline constexpr QLatin1String joinedWaitlist{"You're in. You'll be notified when smart tasks releases."};
// Logged at level 1 with the error when joining the waiting list fails.
inline constexpr QLatin1String joinWaitlistFailed{"Failed to join the smart tasks waiting list"};

} // namespace kavro::DashboardTexts
