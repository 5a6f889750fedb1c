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

// The sort menu's button as announced to assistive technology: + the order shown.
inline constexpr QLatin1String sortMenuName{"Sort: "};
// The filter menu's label without filters, and after the count of filters.
inline constexpr QLatin1String filterBy{"Filter by"};
inline constexpr QLatin1String filtersSuffix{" Filters"};
inline constexpr QLatin1String filterSuffix{" Filter"};

// The header: "<n> Summaries" ("1 Summary") under "[<h> hour(s) ]<m> minute(s) saved".
inline constexpr QLatin1String summariesSuffix{" Summaries"};
inline constexpr QLatin1String summarySuffix{" Summary"};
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
// Under the number of today's summaries ("Summary" under a 1).
inline constexpr QLatin1String summaries{"Summaries"};
inline constexpr QLatin1String summary{"Summary"};
// Above the week's time saved: "[<h> hour(s) ]<m> minute(s) ", each ending in a space.
inline constexpr QLatin1String thisWeekYouSaved{"This week you saved"};
// Until a language model can answer: the notice's title above what is
// missing (the model's own sentence), and its button.
inline constexpr QLatin1String modelNoticeTitle{"Summaries need a language model"};
inline constexpr QLatin1String openModelSettings{"Open Language Model Settings"};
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

// ---- The Today panel's import queue -------------------------------------
// Its pills, log lines and analytics events. The log items are logged as they
// stand, each as one item of its line.
namespace Import {

// The one pill of the item in progress: its progress, the close message that
// withdraws it, and (as a prefix and suffix around the count) the count pill.
inline constexpr QLatin1String summarizing{"Summarizing"};
inline constexpr QLatin1String summarizingDuplicateID{"summarizing"};
inline constexpr QLatin1String countPrefix{"Summarizing "};
inline constexpr QLatin1String countSuffix{" documents"};
// The summariser failed: prefix, "<enumeration>-<case>", suffix.
inline constexpr QLatin1String summaryErrorPrefix{"There was an error processing your file ("};
inline constexpr QLatin1String summaryErrorSuffix{"). Please try again"};
// A drop of more items than the queue takes at once: prefix, the number
// taken, middle, the number left, suffix.
inline constexpr QLatin1String dropCappedPrefix{"Only the first "};
inline constexpr QLatin1String dropCappedMiddle{" dropped items were taken; the other "};
inline constexpr QLatin1String dropCappedSuffix{" were left out."};
// A file over the size cap: prefix, the file's name, suffix.
inline constexpr char fileTooLargePrefix[] = "The file \u201c";
inline constexpr char fileTooLargeSuffix[] = "\u201d is larger than 32 MB and can\u2019t be summarized.";
// A file that is gone or is no local file: prefix, the file's name or URL, suffix.
inline constexpr char fileMissingPrefix[] = "The file \u201c";
inline constexpr char fileMissingSuffix[] = "\u201d couldn\u2019t be opened because there is no such file.";
// The description of an invalid pasted link (the platform's generic one).
inline constexpr char invalidURLDescription[] = "The operation couldn\u2019t be completed.";

// Analytics events, sent without properties.
inline constexpr QLatin1String uploadFromComputerEvent{"uploadFromComputer"};
inline constexpr QLatin1String pasteLinkEvent{"pasteLink"};

// Log lines.
inline constexpr QLatin1String attemptingToAddPrefix{"Attempting to add "};
inline constexpr QLatin1String attemptingToAddSuffix{" to queue..."};
inline constexpr QLatin1String passingFile{"Passing file"};
inline constexpr QLatin1String noContentType{"not able to get UTType"};
inline constexpr QLatin1String unsupportedContentType{"not a supported UTType: "};
inline constexpr QLatin1String symbolicLinkNotFollowed{"a symbolic link, not followed"};
inline constexpr QLatin1String addedPrefix{"Added "};
inline constexpr QLatin1String addedSuffix{" to queue"};
inline constexpr QLatin1String updatingQueueLength{"Updating queue length to "};
inline constexpr QLatin1String processingQueuePrefix{"Processing queue of length "};
inline constexpr QLatin1String processingQueueSuffix{"..."};
inline constexpr QLatin1String alreadyLoading{"Already loading an imported item"};
inline constexpr QLatin1String queueIsEmpty{"Queue is empty"};
inline constexpr QLatin1String handleFileImport{"Handle File Import"};
inline constexpr QLatin1String importingPrefix{"Importing "};
inline constexpr QLatin1String importingSuffix{"..."};
inline constexpr QLatin1String failedToSummarize{"Failed to summarize "};
inline constexpr QLatin1String unableToImportFile{"Unable to import file"};
inline constexpr QLatin1String failedToLoadFile{"Failed to load file"};
inline constexpr QLatin1String importCancelled{"Import cancelled:"};
inline constexpr QLatin1String dropCapped{"Dropped items left out beyond the first"};

} // namespace Import
// ---- end of the import queue's texts ------------------------------------

} // namespace kavro::DashboardTexts

namespace kavro::DashboardTexts {

// The dashboard window: the panels' labels in the switcher, the search bar's
// prompt and its key caps.
inline constexpr QLatin1String todayPanel{"Today"};
inline constexpr QLatin1String summariesPanel{"Summaries"};
inline constexpr QLatin1String smartTasksPanel{"Smart Tasks"};
inline constexpr QLatin1String searchBarPrompt{"What was my last summary?"};
// The search bar's shortcut is Ctrl+/ here, so its first cap says Ctrl, not ⌘.
inline constexpr QStringView commandKeyCap{u"Ctrl"};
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
// Under "Notify Me" in a copy without an account service.
inline constexpr QLatin1String waitlistNeedsAccount{
    "Joining the waiting list needs an account, and this copy of Kavro has no account service set up."};
inline constexpr QLatin1String joinedWaitlist{"You're in. You'll be notified when smart tasks releases."};
// Logged at level 1 with the error when joining the waiting list fails.
inline constexpr QLatin1String joinWaitlistFailed{"Failed to join the smart tasks waiting list"};

} // namespace kavro::DashboardTexts
