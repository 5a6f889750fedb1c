// The link-preview card against a loopback web server: filled from the page
// once, from the cache after that, unchanged when the page fails.

#include "ui/shell/link_previews.h"
#include "ui/shell/open_graph_view.h"

#include "download_test_server.h"
#include "foundation/log.h"
#include "summarization/open_graph_cache.h"
#include "summarization/summarization_texts.h"
#include "support/test_support.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <algorithm>

#include <gtest/gtest.h>

namespace kavro {
namespace {

std::string pngBytes() {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

class OpenGraphViewTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    OpenGraphCache cache{[this] { return folder.filePath("OpenGraphCache.json"); }};
    LinkPreviews previews{cache, std::make_shared<QNetworkAccessManager>()};
    QWidget window;
    test::DownloadTestServer server;

    OpenGraphViewTest() {
        LinkPreviews::install(window, &previews);
        window.resize(400, 200);
        window.show();
        server.serve("/page", {.contentType = "text/html",
                               .body = R"(<html><head><meta property="og:title" content="Quarterly review">
                                          <meta property="og:image" content="cover.png"></head></html>)"});
        server.serve("/cover.png", {.contentType = "image/png", .body = pngBytes()});
        server.serve("/broken", {.status = 500, .contentType = "text/html", .body = "no"});
    }

    std::unique_ptr<OpenGraphView> show(const std::string& path, const QString& title = {}) {
        auto view = std::make_unique<OpenGraphView>(server.url(path), title, QPixmap(), 50, &window);
        view->show();
        return view;
    }
    std::size_t requestsFor(const std::string& path) const {
        const auto all = server.requests();
        return static_cast<std::size_t>(std::count(all.begin(), all.end(), path));
    }
};

TEST_F(OpenGraphViewTest, FillsFromThePageOnceThenFromTheCache) {
    const auto first = show("/page", "Caller's title");
    test::waitUntil([&] { return first->hasPicture(); });
    EXPECT_EQ(first->title(), "Quarterly review");
    EXPECT_TRUE(cache.lookup(server.url("/page")));

    const auto second = show("/page");
    EXPECT_EQ(second->title(), "Quarterly review") << "a cached page fills in without waiting";
    test::waitUntil([&] { return second->hasPicture(); });
    EXPECT_EQ(requestsFor("/page"), 1u);

    OpenGraphCache restarted([this] { return folder.filePath("OpenGraphCache.json"); });
    EXPECT_EQ(restarted.lookup(server.url("/page"))->value("title"), "Quarterly review");
}

TEST_F(OpenGraphViewTest, AFailedPageKeepsTheCallersTitleAndIsTriedAgain) {
    LogCapture log;
    const auto first = show("/broken", "Result title");
    test::waitUntil([&] { return log.countStartingWith(SummarizationTexts::kFailedToLoadOpenGraph) > 0; });
    EXPECT_EQ(log.countStartingWith(SummarizationTexts::kFailedToLoadOpenGraph, LogLevel::kFailure), 1);
    EXPECT_EQ(first->title(), "Result title");
    EXPECT_FALSE(cache.lookup(server.url("/broken")));

    const auto second = show("/broken");
    test::waitUntil([&] { return requestsFor("/broken") == 2; });
}

TEST_F(OpenGraphViewTest, ACardGoneBeforeItsPageArrivesCachesNothing) {
    server.serve("/slow", {.contentType = "text/html",
                           .body = R"(<html><head><meta property="og:title" content="Late"></head></html>)",
                           .stall = std::chrono::milliseconds(300),
                           .stallAfterBytes = 10});
    LogCapture log;
    auto view = show("/slow");
    test::waitUntil([&] { return requestsFor("/slow") == 1; });
    view.reset();
    // A retry of an earlier test's page may log its own failure meanwhile, so
    // wait for this card's line rather than for any failure.
    const auto gone = [&] {
        const QStringList lines = log.messages();
        return std::any_of(lines.begin(), lines.end(), [](const QString& line) {
            return line.startsWith(SummarizationTexts::kFailedToLoadOpenGraph) && line.contains("went away");
        });
    };
    test::waitUntil(gone);
    EXPECT_FALSE(cache.lookup(server.url("/slow")));
    EXPECT_TRUE(gone()) << log.messages().join(" ").toStdString();
}

TEST(OpenGraphViewSubtitle, HostOrTheFileName) {
    EXPECT_EQ(OpenGraphView::subtitle(QUrl("https://news.example.com/a/b?c=d")), "news.example.com");
    EXPECT_EQ(OpenGraphView::subtitle(QUrl("https://bücher.example/")), "xn--bcher-kva.example");
    EXPECT_EQ(OpenGraphView::subtitle(QUrl::fromLocalFile("/home/me/Reports/Q3 plan.pdf")), "Q3 plan.pdf");

    // Without installed previews nothing is fetched and the caller's title stays.
    QWidget bare;
    OpenGraphView view(QUrl("https://example.com/"), "Given", QPixmap(), 70, &bare);
    bare.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.title(), "Given");
}

} // namespace
} // namespace kavro
