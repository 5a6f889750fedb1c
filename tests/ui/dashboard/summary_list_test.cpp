#include "ui/dashboard/summary_list.h"

#include <QVariant>

#include <gtest/gtest.h>

using namespace kavro;

namespace {

Summary summary(const QString& title, qint64 type = 0, int modifiedDay = 1, qint64 words = 250) {
    Summary s;
    s.setTitle(title);
    s.setRawSummaryType(type);
    s.setDate(QDateTime(QDate(2024, 1, 1), QTime(12, 0)));
    s.setUserModificationDate(QDateTime(QDate(2024, 1, modifiedDay), QTime(12, 0)));
    s.setOriginalWordLength(words);
    s.setContent({{QStringLiteral("Summary"), QStringLiteral("What it said.")}});
    return s;
}

QHash<QString, Summary> mapOf(const QList<Summary>& summaries) {
    QHash<QString, Summary> map;
    for (const Summary& s : summaries)
        map.insert(s.id(), s);
    return map;
}

QStringList listedTitles(const QList<Summary>& summaries) {
    QStringList list;
    for (const Summary& s : summaries)
        list.append(s.title());
    return list;
}

struct SortCase {
    const char* name;
    SortState state;
    QStringList expected;
};

class SortTest : public ::testing::TestWithParam<SortCase> {};

TEST_P(SortTest, OrdersByModificationDateOrByScalarsOfTheComposedTitle) {
    // "Old" was written last but modified first: the order follows the modification date.
    Summary old = summary(QStringLiteral("Old"), 0, 1);
    old.setDate(QDateTime(QDate(2030, 1, 1), QTime(0, 0)));
    const QList<Summary> all{old, summary(QStringLiteral("apple"), 0, 3),
                             summary(QStringLiteral("Zebra"), 0, 2), summary(QStringLiteral("Apple"), 0, 4),
                             // A letter above U+E000 comes before a supplementary one, unlike in UTF-16.
                             summary(QStringLiteral("\uFF21"), 0, 5),
                             summary(QString::fromUcs4(U"\U0001D400"), 0, 6)};
    EXPECT_EQ(listedTitles(displayedSummaries(mapOf(all), GetParam().state, {})), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, SortTest,
    ::testing::Values(
        SortCase{"mostRecent",
                 SortState::mostRecent,
                 {QString::fromUcs4(U"\U0001D400"), QStringLiteral("\uFF21"), QStringLiteral("Apple"),
                  QStringLiteral("apple"), QStringLiteral("Zebra"), QStringLiteral("Old")}},
        SortCase{"leastRecent",
                 SortState::leastRecent,
                 {QStringLiteral("Old"), QStringLiteral("Zebra"), QStringLiteral("apple"),
                  QStringLiteral("Apple"), QStringLiteral("\uFF21"), QString::fromUcs4(U"\U0001D400")}},
        SortCase{"aToZ",
                 SortState::aToZ,
                 {QStringLiteral("Apple"), QStringLiteral("Old"), QStringLiteral("Zebra"),
                  QStringLiteral("apple"), QStringLiteral("\uFF21"), QString::fromUcs4(U"\U0001D400")}},
        SortCase{"zToA",
                 SortState::zToA,
                 {QString::fromUcs4(U"\U0001D400"), QStringLiteral("\uFF21"), QStringLiteral("apple"),
                  QStringLiteral("Zebra"), QStringLiteral("Old"), QStringLiteral("Apple")}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SortTitles, CanonicallyEqualTitlesCompareEqual) {
    const Summary composed = summary(QStringLiteral("\u00E9t\u00E9"));
    const Summary decomposed = summary(QStringLiteral("e\u0301te\u0301"));
    EXPECT_FALSE(comesBefore(SortState::aToZ, composed, decomposed));
    EXPECT_FALSE(comesBefore(SortState::aToZ, decomposed, composed));
}

struct FilterCase {
    const char* name;
    QList<FilterOption> filters;
    QStringList expected; // titles, sorted A - Z
};

class FilterTest : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilterTest, KeepsSummariesMatchingAnyOption) {
    // Titles name the stored type number; 9 is no known type.
    QList<Summary> all;
    for (qint64 type : {0, 1, 2, 3, 4, 9})
        all.append(summary(QStringLiteral("t%1").arg(type), type));
    EXPECT_EQ(listedTitles(displayedSummaries(mapOf(all), SortState::aToZ, GetParam().filters)),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Options, FilterTest,
    ::testing::Values(FilterCase{"none", {}, {"t0", "t1", "t2", "t3", "t4", "t9"}},
                      FilterCase{"articleTakesUnknownTypes", {FilterOption::article}, {"t0", "t9"}},
                      // The menu's numbering is not the stored one: video is 1 here and 3 there.
                      FilterCase{"video", {FilterOption::video}, {"t3"}},
                      FilterCase{"pdf", {FilterOption::pdf}, {"t1"}},
                      FilterCase{"text", {FilterOption::txt}, {"t2"}},
                      FilterCase{"meeting", {FilterOption::meeting}, {"t4"}},
                      FilterCase{"videoAndPdf", {FilterOption::video, FilterOption::pdf}, {"t1", "t3"}},
                      FilterCase{"all",
                                 {FilterOption::article, FilterOption::video, FilterOption::pdf,
                                  FilterOption::txt, FilterOption::meeting},
                                 {"t0", "t1", "t2", "t3", "t4", "t9"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HeaderTexts, TimeSavedCountAndLabels) {
    const std::pair<qint64, const char*> times[] = {
        {0, "0 minutes saved"},         {1, "1 minute saved"},         {59, "59 minutes saved"},
        {60, "1 hour 0 minutes saved"}, {61, "1 hour 1 minute saved"}, {125, "2 hours 5 minutes saved"}};
    for (const auto& [minutes, text] : times)
        EXPECT_EQ(timeSavedText(minutes), QString::fromUtf8(text)) << minutes;
    // The noun agrees with its number, one as well.
    const std::pair<qsizetype, const char*> counts[] = {
        {0, "0 Summaries"}, {1, "1 Summary"}, {2, "2 Summaries"}};
    for (const auto& [count, text] : counts)
        EXPECT_EQ(summaryCountText(count), QString::fromUtf8(text)) << count;
    EXPECT_EQ(filterMenuLabel({}), QStringLiteral("Filter by"));
    EXPECT_EQ(filterMenuLabel({FilterOption::video}), QStringLiteral("1 Filter"));
    EXPECT_EQ(filterMenuLabel({FilterOption::article, FilterOption::article}), QStringLiteral("2 Filters"));
    EXPECT_EQ(deselectAllText(4), QStringLiteral("Deselect all (4)"));
}

TEST(HeaderTexts, ASourceOfTenWordsCountsAsOneMinute) {
    QList<Summary> shown;
    for (int i = 0; i < 10; ++i)
        shown.append(summary(QStringLiteral("s"), 0, 1, 10));
    EXPECT_EQ(timeSavedText(totalReadingTime(shown)), QStringLiteral("10 minutes saved"));
}

TEST(StoredForms, SortStateReadsOnlyIntegersFromZeroToThree) {
    const std::pair<QVariant, SortState> cases[] = {{QVariant(), SortState::mostRecent},
                                                    {QVariant(7), SortState::mostRecent},
                                                    {QVariant(-1), SortState::mostRecent},
                                                    {QVariant(2), SortState::aToZ},
                                                    {QVariant(3.0), SortState::zToA},
                                                    {QVariant(1.5), SortState::mostRecent},
                                                    {QVariant(QStringLiteral("2")), SortState::mostRecent},
                                                    {QVariant(true), SortState::mostRecent}};
    for (const auto& [stored, expected] : cases)
        EXPECT_EQ(sortStateFromStored(stored), expected) << stored.toString().toStdString();
}

TEST(StoredForms, FiltersAreACompactArrayOfRawValues) {
    EXPECT_EQ(encodeFilters({FilterOption::video, FilterOption::pdf}), QByteArray("[1,2]"));
    EXPECT_EQ(encodeFilters({}), QByteArray("[]"));

    using Filters = std::optional<QList<FilterOption>>;
    const std::pair<QByteArray, Filters> cases[] = {
        {"[1,2]", QList{FilterOption::video, FilterOption::pdf}},
        {" [ 0 ,\n 0 ] ", QList{FilterOption::article, FilterOption::article}},
        {"[]", QList<FilterOption>{}},
        {"[5]", std::nullopt},
        {"[1,-1]", std::nullopt},
        {"[1.5]", std::nullopt},
        {"[\"1\"]", std::nullopt},
        {"{\"a\":1}", std::nullopt},
        {"not json", std::nullopt},
    };
    for (const auto& [data, expected] : cases)
        EXPECT_EQ(decodeFilters(data), expected) << data.toStdString();
}

} // namespace
