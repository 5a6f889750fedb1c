#include "summarization/youtube_service.h"

#include "download_test_server.h"
#include "foundation/log.h"
#include "summarization/summarization_texts.h"
#include "summarization/youtube_player_data.h"
#include "support/test_support.h"
#include "youtube_fixtures.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

using test::kCaptionsJson;
using test::kDetailsJson;
using test::watchPage;

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

enum class Outcome { metadata, ysError, decodingError };

struct PageCase {
    const char* name;
    std::string page;
    Outcome outcome;
    YSErrorCase error = YSErrorCase::invalidURLComponents;
    const char* title = "";
};

class WatchPageTest : public ::testing::TestWithParam<PageCase> {};

TEST_P(WatchPageTest, ReadsTheFirstTrackAndTitle) {
    const PageCase& c = GetParam();
    try {
        const auto metadata = YouTubeService::metadataFromWatchPage(QByteArray::fromStdString(c.page));
        ASSERT_EQ(c.outcome, Outcome::metadata);
        EXPECT_EQ(metadata.captionBaseURL, QStringLiteral("/api/timedtext?v=abc&lang=de"));
        EXPECT_EQ(metadata.title, QString::fromUtf8(c.title));
    } catch (const YSError& error) {
        ASSERT_EQ(c.outcome, Outcome::ysError) << error.what();
        EXPECT_EQ(error.errorCase(), c.error);
    } catch (const PlayerDataDecodingError& error) {
        EXPECT_EQ(c.outcome, Outcome::decodingError) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Pages, WatchPageTest,
    ::testing::Values(
        PageCase{"complete",
                 watchPage(kCaptionsJson, kDetailsJson),
                 Outcome::metadata,
                 {},
                 "A talk about caf\xc3\xa9s"},
        PageCase{"noTitle",
                 watchPage(kCaptionsJson, R"({"videoId":"abc"})"),
                 Outcome::metadata,
                 {},
                 "Unnamed Youtube Video"},
        PageCase{"jsonOverSeveralLines",
                 watchPage(replaced(kCaptionsJson, R"("audioTracks":)", "\n\"audioTracks\":\n"),
                           replaced(kDetailsJson, R"("author":)", "\n\"author\":")),
                 Outcome::metadata,
                 {},
                 "A talk about caf\xc3\xa9s"},
        PageCase{"noCaptions", R"(<html>"videoDetails":{"title":"x"}</html>)", Outcome::ysError,
                 YSErrorCase::invalidCaptionSplit},
        PageCase{"emptyTrackList",
                 watchPage(R"({"playerCaptionsTracklistRenderer":{"captionTracks":[],"audioTracks":[],)"
                           R"("translationLanguages":[]}})",
                           kDetailsJson),
                 Outcome::ysError, YSErrorCase::invalidCaptionURL},
        PageCase{"noVideoDetails", "<html>\"captions\":" + kCaptionsJson, Outcome::ysError,
                 YSErrorCase::emptyVideoDetails},
        PageCase{"notUTF8", "<html>\xff\xfe\"captions\":</html>", Outcome::ysError, YSErrorCase::invalidHTML},
        PageCase{"viewCountAsNumber", watchPage(kCaptionsJson, replaced(kDetailsJson, R"("1234")", "1234")),
                 Outcome::decodingError},
        PageCase{"noAudioTracks",
                 watchPage(replaced(kCaptionsJson, R"("audioTracks":[)", R"("otherTracks":[)"), kDetailsJson),
                 Outcome::decodingError},
        PageCase{"optionalOfTheWrongType",
                 watchPage(replaced(kCaptionsJson, R"("isTranslatable":true)", R"("isTranslatable":"yes")"),
                           kDetailsJson),
                 Outcome::decodingError},
        PageCase{"fractionalIndex", watchPage(replaced(kCaptionsJson, "[0,1]", "[0.5]"), kDetailsJson),
                 Outcome::decodingError},
        PageCase{"missingBaseUrl",
                 watchPage(replaced(kCaptionsJson, R"("baseUrl":"/api/timedtext?v=abc&lang=en",)", ""),
                           kDetailsJson),
                 Outcome::decodingError}),
    [](const ::testing::TestParamInfo<PageCase>& info) { return std::string(info.param.name); });

TEST(YouTubeService, CaptionAddressStaysOnTheOrigin) {
    const QString origin = QStringLiteral("https://www.youtube.com");
    EXPECT_EQ(YouTubeService::captionURL(origin, QStringLiteral("/api/timedtext?v=a&lang=en")),
              QUrl(QStringLiteral("https://www.youtube.com/api/timedtext?v=a&lang=en")));
    EXPECT_EQ(YouTubeService::captionURL(origin, QStringLiteral("https://www.youtube.com/api/timedtext?v=a")),
              QUrl(QStringLiteral("https://www.youtube.com/api/timedtext?v=a")));
    for (const char* elsewhere :
         {"https://evil.example/api", "//evil.example/api", "http://www.youtube.com/api",
          "https://www.youtube.com:8443/api", "", "file:///etc/passwd"}) {
        try {
            const QUrl url = YouTubeService::captionURL(origin, QString::fromLatin1(elsewhere));
            ADD_FAILURE() << elsewhere << " gave " << url.toString().toStdString();
        } catch (const YSError& error) {
            EXPECT_EQ(error.errorCase(), YSErrorCase::invalidBuiltCaptionURL) << elsewhere;
        }
    }
}

TEST(YouTubeService, WatchPageAddress) {
    EXPECT_EQ(
        YouTubeService::watchPageURL(QStringLiteral("https://www.youtube.com"), QStringLiteral("a-B_9")),
        QUrl(QStringLiteral("https://www.youtube.com/watch?v=a-B_9")));
    try {
        (void)YouTubeService::watchPageURL(QStringLiteral("not a url"), QStringLiteral("x"));
        ADD_FAILURE() << "built an address without a host";
    } catch (const YSError& error) {
        EXPECT_EQ(error.errorCase(), YSErrorCase::invalidURLComponents);
    }
}

class YouTubeServiceWireTest : public ::testing::Test {
protected:
    YouTubeService service() const {
        return YouTubeService(
            {.network = nullptr, .origin = server.origin(), .timeout = std::chrono::seconds(10)});
    }
    YSErrorCase failureOf(const QString& videoID) const {
        try {
            (void)test::await(service().getVideoTranscripts(videoID));
        } catch (const YSError& error) {
            return error.errorCase();
        }
        ADD_FAILURE() << "no failure";
        return YSErrorCase::invalidURLComponents;
    }

    test::DownloadTestServer server;
};

TEST_F(YouTubeServiceWireTest, FetchesTheWatchPageThenTheFirstTrack) {
    server.serve("/watch",
                 {.contentType = "text/html; charset=utf-8", .body = watchPage(kCaptionsJson, kDetailsJson)});
    server.serve("/api/timedtext", {.contentType = "text/xml; charset=UTF-8", .body = test::kCaptionXml});
    LogCapture log;

    const ContentDownloader::Results results =
        test::await(service().getVideoTranscripts(QStringLiteral("abc")));

    EXPECT_EQ(results.title, QStringLiteral("A talk about caf\u00e9s"));
    EXPECT_EQ(results.content, QStringLiteral("Hallo Welt\nso geht's\n"));
    EXPECT_EQ(results.type, ContentDownloader::ResultType::video);
    EXPECT_EQ(server.requests(), (std::vector<std::string>{"/watch?v=abc", "/api/timedtext?lang=de&v=abc"}));

    namespace T = SummarizationTexts;
    const QString captionAddress = server.origin() + QStringLiteral("/api/timedtext?v=abc&lang=de");
    const QStringList expected{
        QStringLiteral("%1 abc").arg(QLatin1String(T::kGettingVideoMetadata)),
        QStringLiteral("%1 abc").arg(QLatin1String(T::kRequestingVideoMetadata)),
        QStringLiteral("%1 abc").arg(QLatin1String(T::kGotVideoMetadata)),
        QStringLiteral("%1 %2").arg(QLatin1String(T::kRequestingCaptionsData), captionAddress),
        QLatin1String(T::kRetrievedCaptionsData),
        QLatin1String(T::kParsingCaptionsXML),
        QLatin1String(T::kFinishedParsingXML),
        QStringLiteral("%1 abc").arg(QLatin1String(T::kFinishedGettingVideoMetadata)),
    };
    EXPECT_EQ(log.messages(), expected);
}

TEST_F(YouTubeServiceWireTest, StatusesOtherThanSuccessFail) {
    const std::string page = watchPage(kCaptionsJson, kDetailsJson);
    // The watch page must answer 200 exactly; the captions any 2xx.
    server.serve("/watch", {.status = 404, .contentType = "text/html", .body = page});
    EXPECT_EQ(failureOf(QStringLiteral("abc")), YSErrorCase::invalidURLResponse);
    server.serve("/watch", {.status = 203, .contentType = "text/html", .body = page});
    EXPECT_EQ(failureOf(QStringLiteral("abc")), YSErrorCase::invalidURLResponse);

    server.serve("/watch", {.contentType = "text/html", .body = page});
    server.serve("/api/timedtext", {.status = 500, .contentType = "text/xml", .body = test::kCaptionXml});
    EXPECT_EQ(failureOf(QStringLiteral("abc")), YSErrorCase::invalidURLResponse);

    server.serve("/api/timedtext", {.contentType = "text/html", .body = "<html><body>Sorry</body>"});
    EXPECT_EQ(failureOf(QStringLiteral("abc")), YSErrorCase::unableToParseXML);
}

TEST_F(YouTubeServiceWireTest, AbsoluteTrackAddressOnAnotherHostIsNotFetched) {
    server.serve("/watch", {.contentType = "text/html",
                            .body = watchPage(replaced(kCaptionsJson, R"("/api/timedtext?v=abc&lang=de")",
                                                       R"("http://192.0.2.1/api/timedtext?v=abc")"),
                                              kDetailsJson)});
    EXPECT_EQ(failureOf(QStringLiteral("abc")), YSErrorCase::invalidBuiltCaptionURL);
    EXPECT_EQ(server.requests(), (std::vector<std::string>{"/watch?v=abc"}));
}

} // namespace
} // namespace kavro
