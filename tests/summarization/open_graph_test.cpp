// Link-preview metadata: the fetcher against a loopback web server, the cache
// file on disk.

#include "summarization/open_graph_cache.h"
#include "summarization/open_graph_fetcher.h"
#include "summarization/summarization_texts.h"

#include "download_test_server.h"
#include "foundation/log.h"
#include "summarization/summarization_errors.h"
#include "support/test_support.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavro {
namespace {

using test::DownloadTestServer;

const std::string kArticle = R"(<!doctype html><html><head>
<meta charset="utf-8">
<meta property="og:title" content="Budget &amp; review">
<meta property="og:title" content="A later title">
<meta property="og:image" content="/pictures/cover.png">
<meta name="og:description" content="Named, not a property">
<meta property="og:video:tag" content="quarterly">
<meta property="og:unknown" content="dropped">
<meta property="twitter:title" content="dropped too">
</head><body><p>Text</p></body></html>)";

class OpenGraphFetch : public ::testing::Test {
protected:
    std::shared_ptr<QNetworkAccessManager> network = std::make_shared<QNetworkAccessManager>();
    DownloadTestServer server;

    OpenGraphMetadata fetch(const std::string& path) {
        return test::await(OpenGraphFetcher::fetch(network, server.url(path), "facebookexternalhit/1.1"));
    }
};

TEST_F(OpenGraphFetch, KeepsTheKnownPropertiesFirstOccurrenceWithTheImageMadeAbsolute) {
    server.serve("/article", {.contentType = "text/html; charset=utf-8", .body = kArticle});
    const OpenGraphMetadata metadata = fetch("/article");

    EXPECT_EQ(metadata.value("title"), "Budget & review");
    EXPECT_EQ(metadata.value("image"), server.url("/pictures/cover.png").toString());
    EXPECT_EQ(metadata.value("description"), "Named, not a property");
    EXPECT_EQ(metadata.value("video:tag"), "quarterly");
    EXPECT_EQ(metadata.size(), 4) << metadata.keys().join(',').toStdString();
}

TEST_F(OpenGraphFetch, PicturesOnlyFromWebAddresses) {
    const QUrl page("https://example.com/news/item");
    struct Case {
        const char* image;
        const char* expected; // empty: dropped
    } cases[] = {
        {"cover.png", "https://example.com/news/cover.png"},
        {"//cdn.example.com/a.jpg", "https://cdn.example.com/a.jpg"},
        {"http://other.example/b.jpg", "http://other.example/b.jpg"},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"data:image/png;base64,AAAA", ""},
    };
    for (const Case& c : cases) {
        const QByteArray html =
            QByteArray("<html><head><meta property=\"og:image\" content=\"") + c.image + "\"></head></html>";
        const OpenGraphMetadata metadata = OpenGraphFetcher::parse(html, page);
        EXPECT_EQ(metadata.value("image"), QString::fromLatin1(c.expected)) << c.image;
        EXPECT_EQ(metadata.contains("image"), *c.expected != '\0') << c.image;
    }
}

TEST_F(OpenGraphFetch, SendsTheCrawlersUserAgentAndFailsOnWhatIsNotAPage) {
    server.serve("/plain", {.contentType = "text/html", .body = "<html><head></head></html>"});
    EXPECT_TRUE(fetch("/plain").isEmpty()) << "a page without metadata is an empty map, not a failure";
    EXPECT_EQ(server.userAgents(), std::vector<std::string>{"facebookexternalhit/1.1"});

    server.serve("/missing", {.status = 404, .contentType = "text/html", .body = kArticle});
    server.serve("/error", {.status = 500, .contentType = "text/html", .body = "oops"});
    server.serve("/json", {.contentType = "application/json", .body = R"({"title":"x"})"});
    server.serve("/huge", {.contentType = "text/html",
                           .body = std::string(OpenGraphFetcher::kMaximumBodyBytes + 1, ' '),
                           .chunked = true});
    for (const char* path : {"/missing", "/error", "/json", "/huge"})
        EXPECT_ANY_THROW(fetch(path)) << path;
    EXPECT_THROW(test::await(OpenGraphFetcher::fetch(network, QUrl("file:///etc/hostname"),
                                                     "facebookexternalhit/1.1")),
                 CDError);
}

// The cache file, in a folder of its own.
class OpenGraphCacheFile : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString path = folder.filePath("OpenGraphCache.json");

    OpenGraphCache make(qsizetype maximum = OpenGraphCache::kDefaultMaximumEntries) {
        return OpenGraphCache([this] { return path; }, maximum);
    }
    void write(const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QByteArray read() {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(OpenGraphCacheFile, SurvivesARestartInThePairsForm) {
    {
        OpenGraphCache cache = make();
        cache.store(QUrl("https://example.com/a"), {{"title", "A/B"}});
        cache.store(QUrl("https://example.com/b"), {});
    }
    EXPECT_EQ(read(), R"(["https:\/\/example.com\/a",["title","A\/B"],"https:\/\/example.com\/b",[]])");

    const OpenGraphCache reloaded = make();
    EXPECT_EQ(reloaded.lookup(QUrl("https://example.com/a")), (OpenGraphMetadata{{"title", "A/B"}}));
    EXPECT_EQ(reloaded.lookup(QUrl("https://example.com/b")), OpenGraphMetadata{})
        << "a page without metadata is remembered, so it is never fetched again";
    EXPECT_FALSE(reloaded.lookup(QUrl("https://example.com/c")));
}

TEST_F(OpenGraphCacheFile, ADamagedFileIsIgnoredAsAWholeAndReplacedByTheNextStore) {
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"not JSON", "<html>"},
        {"not an array", R"({"https://a.example":[]})"},
        {"odd pages", R"(["https://a.example",[],"https://b.example"])"},
        {"odd properties", R"(["https://a.example",["title"]])"},
        {"unknown property", R"(["https://a.example",["title","A","colour","red"]])"},
        {"not an address", R"(["::not a url",[]])"},
        {"not text", R"(["https://a.example",["title",3]])"},
    };
    for (const auto& c : cases) {
        write(c.bytes);
        LogCapture log;
        OpenGraphCache cache = make();
        EXPECT_EQ(
            log.countStartingWith(SummarizationTexts::kUnableToLoadOpenGraphCache, LogLevel::kRecoverable), 1)
            << c.name;
        EXPECT_EQ(cache.size(), 0) << c.name;
        cache.store(QUrl("https://c.example/"), {{"title", "C"}});
        EXPECT_EQ(make().size(), 1) << c.name;
    }

    write("[]");
    LogCapture log;
    EXPECT_EQ(make().size(), 0);
    EXPECT_TRUE(log.messages().isEmpty()) << "an empty cache is not an error";
}

TEST_F(OpenGraphCacheFile, KeepsOnlyTheNewestPagesAndSavingFailuresKeepMemory) {
    OpenGraphCache cache = make(2);
    cache.store(QUrl("https://example.com/1"), {{"title", "1"}});
    cache.store(QUrl("https://example.com/2"), {{"title", "2"}});
    cache.store(QUrl("https://example.com/1"), {{"title", "1 again"}}); // now the newest
    cache.store(QUrl("https://example.com/3"), {{"title", "3"}});
    EXPECT_FALSE(cache.lookup(QUrl("https://example.com/2")));
    EXPECT_EQ(make(2).lookup(QUrl("https://example.com/1"))->value("title"), "1 again");
    EXPECT_TRUE(make(2).lookup(QUrl("https://example.com/3")));

    OpenGraphCache nowhere([] { return QStringLiteral("/nonexistent-folder/OpenGraphCache.json"); });
    LogCapture log;
    nowhere.store(QUrl("https://example.com/x"), {{"title", "X"}});
    EXPECT_EQ(log.countStartingWith(SummarizationTexts::kUnableToSaveOpenGraphCache, LogLevel::kRecoverable),
              1);
    EXPECT_TRUE(nowhere.lookup(QUrl("https://example.com/x")));
}

} // namespace
} // namespace kavro
