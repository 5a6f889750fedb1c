#pragma once

// The Summaries panel's list rules, as plain functions over summaries: the
// four sort orders, the five type filters, the list the panel shows, the
// header's texts, and the stored forms of the sort order and the filters.
//
//   const QList<Summary> shown = displayedSummaries(database.viewModel().summaries,
//                                                   SortState::aToZ, {FilterOption::pdf});
//   header->setText(timeSavedText(totalReadingTime(shown)));
//
// Nothing here touches the settings store or a view; any thread.

#include "storage/summary.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <array>
#include <optional>

namespace kavro {

// The sort orders, stored by their raw values under "sortState".
enum class SortState : int { mostRecent = 0, leastRecent = 1, aToZ = 2, zToA = 3 };
inline constexpr std::array kAllSortStates{SortState::mostRecent, SortState::leastRecent, SortState::aToZ,
                                           SortState::zToA};

// The type filters in menu order, stored by their raw values under
// "filterState". Numbered apart from SummaryType: 1 is video here, pdf there.
enum class FilterOption : int { article = 0, video = 1, pdf = 2, txt = 3, meeting = 4 };
inline constexpr std::array kAllFilterOptions{FilterOption::article, FilterOption::video, FilterOption::pdf,
                                              FilterOption::txt, FilterOption::meeting};

// None for a raw value outside the enumeration.
[[nodiscard]] std::optional<SortState> sortStateFromRawValue(qint64 rawValue);
[[nodiscard]] std::optional<FilterOption> filterOptionFromRawValue(qint64 rawValue);

// "Most Recent", "Least Recent", "A - Z", "Z - A".
[[nodiscard]] QString label(SortState state);
// "Article", "Video", "PDF", "Text Files", "Meeting".
[[nodiscard]] QString label(FilterOption option);

// Whether `option` matches `summary` by its stored type number; an unknown
// number is an article.
[[nodiscard]] bool matches(FilterOption option, const Summary& summary);

// Whether `a` comes before `b` in `state`: later (or earlier) modification
// date first, or titles by their Unicode scalars after canonical composition,
// case-sensitive and without locale rules.
[[nodiscard]] bool comesBefore(SortState state, const Summary& a, const Summary& b);

// The summaries sorted stably by `state`, then those matching at least one of
// `filters` (all of them when `filters` is empty).
[[nodiscard]] QList<Summary> displayedSummaries(const QHash<QString, Summary>& summaries, SortState state,
                                                const QList<FilterOption>& filters);

// Minutes of reading the summaries saved, added up.
[[nodiscard]] qint64 totalReadingTime(const QList<Summary>& summaries);
// "2 hours 5 minutes saved", "1 hour 0 minutes saved", "59 minutes saved".
[[nodiscard]] QString timeSavedText(qint64 totalMinutes);
// "<count> Summaries"; "1 Summary".
[[nodiscard]] QString summaryCountText(qsizetype count);
// "Filter by" without filters, else "<count> Filters" ("1 Filter").
[[nodiscard]] QString filterMenuLabel(const QList<FilterOption>& filters);
// "Deselect all (<count>)".
[[nodiscard]] QString deselectAllText(qsizetype count);

// The stored sort order: an integer from 0 to 3, anything else (or nothing) is mostRecent.
[[nodiscard]] SortState sortStateFromStored(const QVariant& stored);
// The filters as a compact JSON array of raw values, in list order: "[1,2]".
[[nodiscard]] QByteArray encodeFilters(const QList<FilterOption>& filters);
// The filters of a stored JSON array (whitespace allowed, order and repeats
// kept); none when `data` is not an array of raw values from 0 to 4.
[[nodiscard]] std::optional<QList<FilterOption>> decodeFilters(const QByteArray& data);

} // namespace kavro
