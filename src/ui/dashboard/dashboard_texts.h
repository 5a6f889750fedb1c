#pragma once

// The dashboard's own texts: labels shown as they stand (never translated),
// the analytics events of the Summaries panel and its log line.

#include <QLatin1String>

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

// The Today panel. The greeting reads greetingPrefix, the first name, greetingSuffix.
inline constexpr QLatin1String greetingPrefix{"Hey "};
inline constexpr QLatin1String greetingSuffix{", ready to automate your day?"};
inline constexpr QLatin1String greetingInvitation{
    "As you go about your day, Kavro will drop summaries here automatically."};
// Under the number of today's summaries.
inline constexpr QLatin1String summaries{"Summaries"};
// Above the week's time saved: "[<h> hour(s) ]<m> minute(s) ", each ending in a space.
inline constexpr QLatin1String thisWeekYouSaved{"This week you saved"};
inline constexpr QLatin1String integrations{"Integrations"};

// The side controls' handwritten captions (in the face captionFace) and the paste-link field.
inline constexpr QLatin1String uploadFilesCaption{" Upload Files "};
inline constexpr QLatin1String pasteLinkCaption{" Paste a link "};
inline constexpr QLatin1String captionFace{"Caveat-Regular"};
inline constexpr QLatin1String pasteLinkPlaceholder{"Paste a Link"};
inline constexpr QLatin1String go{"Go"};
inline constexpr QLatin1String uploadFiles{"Upload Files"};
inline constexpr QLatin1String pasteLink{"Paste a link"};
// The upload button's file dialog: its title, and the name of its one filter
// (PDF and every kind of plain text).
inline constexpr QLatin1String chooseFileTitle{"Upload Files"};
inline constexpr QLatin1String chooseFileFilterName{"Documents"};
// The import error when the chosen file cannot be read.
inline constexpr QLatin1String chosenFileUnreadable{"The chosen file could not be read."};

// The integrations teaser.
inline constexpr QLatin1String doMoreWith{"Do more with"};
inline constexpr QLatin1String manage{"Manage"};
inline constexpr QLatin1String integrationVideo{"carbon_integration_video"};
// Sent without properties when Manage opens the connect page.
inline constexpr QLatin1String manageIntegrationsEvent{"connectedIntegrationsManageCtaClicked"};
// Level 2, + the address without its query: the browser could not be started.
inline constexpr QLatin1String connectPageNotOpened{"Integrations connect page could not open"};

} // namespace kavro::DashboardTexts
