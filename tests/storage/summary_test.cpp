#include "storage/date_text.h"
#include "storage/storage_texts.h"
#include "storage/summary.h"
#include "storage/summary_location.h"

#include "storage_test_support.h"

#include <QSet>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace kavro;

namespace {

Summary withType(qint64 rawType, qint64 words) {
    Summary summary = test::completeSummary(QStringLiteral("ID"));
    summary.setRawSummaryType(rawType);
    summary.setOriginalWordLength(words);
    return summary;
}

TEST(SummaryReadingTime, UsesTheKindsReadingSpeedAndIsAtLeastOneMinute) {
    struct Case {
        qint64 type;
        qint64 words;
        qint64 minutes;
    };
    for (const Case& c :
         {Case{0, 0, 1}, Case{0, 249, 1}, Case{0, 499, 1}, Case{0, 500, 2}, Case{0, 2600, 10},
          Case{4, 1000, 8}, Case{3, 1000, 6}, Case{1, 1000, 4}, Case{7, 1000, 4}, Case{0, -5000, 1}}) {
        EXPECT_EQ(withType(c.type, c.words).readingTime(), c.minutes) << c.type << "/" << c.words;
    }
}

TEST(SummaryKind, OutOfRangeValuesAreArticlesButAreKept) {
    struct Case {
        qint64 raw;
        SummaryType type;
        const char* filter;
    };
    for (const Case& c : {Case{0, SummaryType::article, "article"}, Case{1, SummaryType::pdf, "pdf"},
                          Case{2, SummaryType::txt, "text"}, Case{3, SummaryType::video, "video"},
                          Case{4, SummaryType::meeting, "meeting"}, Case{7, SummaryType::article, "article"},
                          Case{-1, SummaryType::article, "article"}}) {
        const Summary summary = withType(c.raw, 0);
        EXPECT_EQ(summary.summaryType(), c.type) << c.raw;
        EXPECT_EQ(summary.rawSummaryType(), c.raw);
        const QStringList holding = [&] {
            QStringList names;
            if (SummaryFilters::isArticle(summary))
                names << "article";
            if (SummaryFilters::isPDF(summary))
                names << "pdf";
            if (SummaryFilters::isText(summary))
                names << "text";
            if (SummaryFilters::isVideo(summary))
                names << "video";
            if (SummaryFilters::isMeeting(summary))
                names << "meeting";
            return names;
        }();
        EXPECT_EQ(holding, QStringList{c.filter}) << c.raw;
    }

    Summary summary = withType(7, 0);
    summary.setSummaryType(SummaryType::video);
    EXPECT_EQ(summary.rawSummaryType(), 3);

    EXPECT_EQ(summaryTypeFromRawValue(5), std::nullopt);
    EXPECT_EQ(toString(SummaryType::txt), "txt");
    EXPECT_EQ(toString(SummaryType::pdf), "PDF");
    EXPECT_EQ(toString(SummaryType::article), "Article");
    EXPECT_EQ(toString(SummaryType::video), "Video");
    EXPECT_EQ(toString(SummaryType::meeting), "Meeting");
}

TEST(SummaryIdentity, IsTheIdAndModificationDateOnly) {
    const Summary original = test::completeSummary(QStringLiteral("A"));
    Summary retitled = original;
    retitled.setTitle(QStringLiteral("Other"));
    retitled.setThemeColor(9);
    EXPECT_EQ(original, retitled);
    EXPECT_EQ(qHash(original), qHash(retitled));

    Summary edited = original;
    edited.setUserModificationDate(original.userModificationDate().addSecs(1));
    EXPECT_NE(original, edited);
    EXPECT_EQ(QSet<Summary>({original, retitled, edited}).size(), 2);

    const Summary fresh;
    EXPECT_EQ(fresh.userModificationDate(), distantPast());
    EXPECT_FALSE(fresh.hasSavedEmbeddings());
    EXPECT_EQ(fresh.rawSummaryType(), 0);
    EXPECT_EQ(fresh.id().size(), 36);
    EXPECT_EQ(fresh.id(), fresh.id().toUpper());
    EXPECT_NE(fresh.id(), Summary().id());
}

TEST(SummaryMarkdown, IsTheSectionsUnderHeadings) {
    Summary summary = test::completeSummary(QStringLiteral("A"));
    summary.setContent(
        {{QStringLiteral("A"), QStringLiteral("a")}, {QStringLiteral("B"), QStringLiteral("b")}});
    EXPECT_EQ(summary.markdownText(), "# A\n\na\n\n# B\n\nb\n\n");
    summary.setContent({});
    EXPECT_EQ(summary.markdownText(), "");
}

TEST(DateText, IsUtcWithMillisecondsAndTheCivilCalendar) {
    EXPECT_EQ(formatDateText(distantPast()), "0001-01-01T00:00:00.000");
    EXPECT_EQ(parseDateText("0001-01-01T00:00:00.000"), distantPast());
    EXPECT_EQ(distantPast().toSecsSinceEpoch(), -62'135'769'600);

    const QDateTime date(QDate(2024, 5, 1), QTime(13, 45, 30, 250), QTimeZone::utc());
    EXPECT_EQ(formatDateText(date), "2024-05-01T13:45:30.250");
    EXPECT_EQ(formatDateText(date.toTimeZone(QTimeZone(3600 * 9))), "2024-05-01T13:45:30.250");
    EXPECT_EQ(parseDateText("2024-05-01T13:45:30.250"), date);

    // The day after 4 October 1582 is 15 October 1582.
    const auto lastJulianDay = parseDateText("1582-10-04T12:00:00.000");
    ASSERT_TRUE(lastJulianDay);
    EXPECT_EQ(formatDateText(lastJulianDay->addDays(1)), "1582-10-15T12:00:00.000");

    for (const char* text :
         {"", "2024-02-30T00:00:00.000", "2024-05-01 13:45:30.250", "2024-05-01T13:45:30.25",
          "2024-05-01T13:45:30.2500", "2024-05-01T24:00:00.000", "24-05-01T13:45:30.250",
          "1582-10-10T00:00:00.000", "2024-05-01T13:45:30.250Z", "0000-01-01T00:00:00.000"})
        EXPECT_EQ(parseDateText(text), std::nullopt) << text;
}

TEST(SummaryJson, WritesEveryFieldInOrderAndRequiresEveryKey) {
    Summary summary = test::completeSummary(QStringLiteral("ABC"));
    summary.setRawSummaryType(9);
    const QByteArray json = encodeJSONValue(summary);
    EXPECT_EQ(
        json.toStdString(),
        R"({"id":"ABC","title":"A title","content":[{"header":"Key points","content":"First of ABC"},)"
        R"({"header":"Details","content":"More about \"A title\""}],)"
        R"("source":[{"location":42,"header":"Speaker 1","content":"Said something \/ else"}],)"
        R"("date":"2024-05-01T13:45:30.250","themeColor":3,"originalWordLength":1200,"hasSavedEmbeddings":true,)"
        R"("url":"https:\/\/example.com\/articles\/abc","_summaryType":9,)"
        R"("userModificationDate":"2024-05-02T08:00:00.005"})");
    test::expectSameFields(decodeJSON<Summary>(json), summary);

    QByteArray withExtraKey = json;
    withExtraKey.insert(1, R"("lastKnownRecordData":{"x":[1]},)");
    test::expectSameFields(decodeJSON<Summary>(withExtraKey), summary);

    QByteArray missingKey = json;
    missingKey.replace(R"(,"userModificationDate":"2024-05-02T08:00:00.005")", "");
    try {
        (void)decodeJSON<Summary>(missingKey);
        ADD_FAILURE() << "a summary without its modification date decoded";
    } catch (const JsonDecodingError& error) {
        EXPECT_EQ(error.kind(), JsonDecodingError::Kind::keyNotFound);
    }

    QByteArray textColor = json;
    textColor.replace(R"("themeColor":3)", R"("themeColor":"3")");
    try {
        (void)decodeJSON<Summary>(textColor);
        ADD_FAILURE() << "a text colour decoded";
    } catch (const JsonDecodingError& error) {
        EXPECT_EQ(error.kind(), JsonDecodingError::Kind::typeMismatch);
    }

    EXPECT_EQ(decodeJSON<SummaryType>("4"), SummaryType::meeting);
    try {
        (void)decodeJSON<SummaryType>("7");
        ADD_FAILURE() << "kind 7 decoded";
    } catch (const JsonDecodingError& error) {
        EXPECT_EQ(error.kind(), JsonDecodingError::Kind::dataCorrupted);
    }
}

TEST(SummaryLocationJson, NamesExactlyOneCase) {
    const SummaryLocation url = SummaryLocation::fromUrl(QUrl(QStringLiteral("https://example.com/a")));
    EXPECT_EQ(encodeJSONValue(url), QByteArray(R"({"url":{"_0":"https:\/\/example.com\/a"}})"));
    EXPECT_EQ(encodeJSONValue(SummaryLocation::app()), QByteArray(R"({"app":{}})"));
    EXPECT_EQ(encodeJSONValue(SummaryLocation::none()), QByteArray(R"({"none":{}})"));

    EXPECT_EQ(decodeJSON<SummaryLocation>(R"({"url":{"_0":"https:\/\/example.com\/a"}})"), url);
    EXPECT_EQ(decodeJSON<SummaryLocation>(R"({"app":{}})"), SummaryLocation::app());
    EXPECT_EQ(decodeJSON<SummaryLocation>(R"({ "none" : {}, "other": 1 })"), SummaryLocation::none());
    EXPECT_FALSE(decodeJSON<SummaryLocation>(R"({"app":{}})") == SummaryLocation::none());
    EXPECT_FALSE(SummaryLocation::fromUrl(QUrl(QStringLiteral("https://a.example"))) == url);

    for (const char* json : {"{}", R"({"app":{},"none":{}})", R"({"other":{}})"}) {
        try {
            (void)decodeJSON<SummaryLocation>(json);
            ADD_FAILURE() << json << " decoded";
        } catch (const JsonDecodingError& error) {
            EXPECT_EQ(error.kind(), JsonDecodingError::Kind::typeMismatch) << json;
            EXPECT_EQ(error.message(), QString::fromUtf8(StorageTexts::kInvalidNumberOfKeys));
        }
    }
}

} // namespace
