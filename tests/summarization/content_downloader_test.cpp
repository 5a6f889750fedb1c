#include "summarization/content_downloader.h"

#include "download_test_server.h"
#include "foundation/log.h"
#include "foundation/utilities.h"
#include "llm/network_error.h"
#include "pdf_fixture.h"
#include "summarization/summarization_texts.h"
#include "support/test_support.h"
#include "youtube_fixtures.h"

#include <QDir>
#include <QFile>
#include <QNetworkReply>

#include <gtest/gtest.h>

#include <array>
#include <functional>

namespace kavro {

void PrintTo(const ContentDownloader::Results& results, std::ostream* out) {
    *out << "{title: \"" << results.title.toStdString() << "\", content: \"" << results.content.toStdString()
         << "\", type: " << ContentDownloader::Results::rawValue(results.type) << "}";
}

namespace {

using Results = ContentDownloader::Results;
using ResultType = ContentDownloader::ResultType;
using namespace std::chrono_literals;
using test::writeFile;

const std::string kArticle = R"(<!DOCTYPE html>
<HTML><HEAD><TITLE>  Fixture
  Article </TITLE><SCRIPT>var tracking = "noise";</SCRIPT></HEAD>
<BODY>
<NAV><A HREF="/">Home</A> <A HREF="/about">About</A></NAV>
<ARTICLE><DIV>Teaser in the article</DIV></ARTICLE>
<DIV ID="main"><CONTENT><P>First paragraph with <A HREF="/x">a link</A> <B>and bold</B>.</P>
<SCRIPT>alert("more noise")</SCRIPT><P>Second &amp; last&nbsp;paragraph.</P></CONTENT></DIV>
<FOOTER>Footer</FOOTER>
</BODY></HTML>)";

const char* const kArticleText = "\n\nFirst paragraph with a link and bold.\n\nSecond &amp; last paragraph.";

class ContentDownloaderTest : public test::TempHomeTest {
protected:
    ContentDownloader downloader(std::chrono::milliseconds idle = 10s, qint64 maximum = 1024 * 1024) const {
        return ContentDownloader({.network = makeNetworkAccessManager(),
                                  .videoServiceOrigin = server.origin(),
                                  .idleTimeout = idle,
                                  .maximumBodyBytes = maximum});
    }
    Results download(const QUrl& url) const { return test::await(downloader().downloadAndClean(url)); }

    // The error the download of `url` fails with, checked by `check`.
    template <typename Error>
    void expectFailure(const QUrl& url, const std::function<void(const Error&)>& check,
                       const ContentDownloader& with) const {
        try {
            const Results results = test::await(with.downloadAndClean(url));
            ADD_FAILURE() << url.toString().toStdString() << " gave " << results.content.toStdString();
        } catch (const Error& error) {
            check(error);
        }
    }
    void expectCDError(const QUrl& url, CDErrorCase expected) const {
        expectCDError(url, expected, downloader());
    }
    void expectCDError(const QUrl& url, CDErrorCase expected, const ContentDownloader& with) const {
        expectFailure<CDError>(
            url, [&](const CDError& error) { EXPECT_EQ(error.errorCase(), expected) << error.what(); }, with);
    }

    test::DownloadTestServer server;
};

TEST_F(ContentDownloaderTest, WebPageTextComesFromItsContentRoot) {
    server.serve("/article", {.contentType = "text/html; charset=utf-8", .body = kArticle});
    LogCapture log;
    const Results results = download(server.url("/article"));
    EXPECT_EQ(results, (Results{QStringLiteral("Fixture Article"), QString::fromUtf8(kArticleText),
                                ResultType::article}));

    const QString url = server.url("/article").toString();
    namespace T = SummarizationTexts;
    EXPECT_TRUE(log.contains(QLatin1String(T::kStartingDownloadAndClean) + u' ' + url, LogLevel::kDetail));
    EXPECT_TRUE(log.contains(QLatin1String(T::kDownloadingWebsite) + u' ' + url, LogLevel::kDetail));
}

TEST_F(ContentDownloaderTest, WebPagesOfEveryShape) {
    const QByteArray latin1 = "<html><head><title>Caf\xe9</title></head><body><div>Cr\xe8me br\xfbl\xe9"
                              "e</div></body></html>";
    const QByteArray latin1Meta =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; "
        "charset=iso-8859-1\"><title>Caf\xe9</title></head><body><div>Cr\xe8me br\xfbl\xe9"
        "e</div></body></html>";
    server.serve("/latin1", {.contentType = "text/html; charset=ISO-8859-1", .body = latin1.toStdString()});
    server.serve("/latin1-meta", {.contentType = "text/html", .body = latin1Meta.toStdString()});
    server.serve("/moved", {.status = 302, .location = "/article"});
    server.serve("/article", {.contentType = "text/html", .body = kArticle});
    server.serve(
        "/compressed",
        {.contentType = "application/octet-stream", .body = test::gzip(kArticle), .contentEncoding = "gzip"});
    server.serve("/upper", {.body = "<!DOCTYPE HTML><HTML><BODY><DIV>Shouting</DIV></BODY></HTML>"});
    server.serve("/notes.txt", {.contentType = "text/plain", .body = "line one\nline two<EOS>\r\nend "});
    server.serve("/chunked", {.contentType = "text/html", .body = kArticle, .chunked = true});

    const struct {
        const char* path;
        Results expected;
    } cases[] = {
        // Without a content or article element the whole document counts, its title included.
        {"/latin1",
         {QStringLiteral("Caf\u00e9"), QStringLiteral("Caf\u00e9\nCr\u00e8me br\u00fbl\u00e9e"),
          ResultType::article}},
        {"/latin1-meta",
         {QStringLiteral("Caf\u00e9"), QStringLiteral("Caf\u00e9\nCr\u00e8me br\u00fbl\u00e9e"),
          ResultType::article}},
        {"/moved", {QStringLiteral("Fixture Article"), QString::fromUtf8(kArticleText), ResultType::article}},
        {"/compressed",
         {QStringLiteral("Fixture Article"), QString::fromUtf8(kArticleText), ResultType::article}},
        {"/chunked",
         {QStringLiteral("Fixture Article"), QString::fromUtf8(kArticleText), ResultType::article}},
        {"/upper", {QString(), QStringLiteral("\nShouting"), ResultType::article}},
        {"/notes.txt",
         {QStringLiteral("notes"), QStringLiteral("line one line two\r\nend"), ResultType::meeting}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(download(server.url(c.path)), c.expected) << c.path;
}

TEST_F(ContentDownloaderTest, FailedFetchesAreErrors) {
    server.serve("/gone",
                 {.status = 404, .contentType = "text/html", .body = "<html><p>Not found</p></html>"});
    server.serve("/broken", {.status = 500, .contentType = "text/plain", .body = "oops"});
    server.serve("/to-file", {.status = 302, .location = "file:///etc/hostname"});
    server.serve("/image",
                 {.contentType = "image/png", .body = std::string("\x89PNG\r\n\x1a\n\xff\xfe\x00", 11)});
    server.serve("/latin1-text", {.body = "caf\xe9 au lait"});

    expectCDError(server.url("/gone"), CDErrorCase::unsuccessfulStatus);
    expectCDError(server.url("/broken"), CDErrorCase::unsuccessfulStatus);
    expectCDError(server.url("/to-file"), CDErrorCase::unsupportedURL);
    expectCDError(server.url("/image"), CDErrorCase::rawConversionFailed);
    expectCDError(server.url("/latin1-text"), CDErrorCase::rawConversionFailed);
    for (const char* other : {"ftp://127.0.0.1/file.txt", "data:text/plain,hello", "qrc:/text.txt"})
        expectCDError(QUrl(QString::fromLatin1(other)), CDErrorCase::unsupportedURL);

    // Nobody listens on the test server's port once it has gone.
    QUrl closed;
    {
        test::DownloadTestServer gone;
        closed = gone.url("/page");
    }
    expectFailure<NetworkError>(
        closed,
        [](const NetworkError& error) { EXPECT_EQ(error.code(), QNetworkReply::ConnectionRefusedError); },
        downloader());
}

TEST_F(ContentDownloaderTest, SlowRepliesTimeOutAndLargeOnesAreRefused) {
    server.serve("/slow",
                 {.contentType = "text/html", .body = kArticle, .stall = 30s, .stallAfterBytes = 100});
    expectFailure<NetworkError>(
        server.url("/slow"),
        [](const NetworkError& error) { EXPECT_EQ(error.code(), QNetworkReply::TimeoutError); },
        downloader(300ms));

    const std::string large(300 * 1024, 'a');
    server.serve("/large", {.contentType = "text/plain", .body = large});
    server.serve("/large-chunked", {.contentType = "text/plain", .body = large, .chunked = true});
    // 300 KiB of one letter squeezes into a few hundred bytes on the wire.
    server.serve(
        "/bomb",
        {.contentType = "application/octet-stream", .body = test::gzip(large), .contentEncoding = "gzip"});
    const ContentDownloader small = downloader(10s, 64 * 1024);
    for (const char* path : {"/large", "/large-chunked", "/bomb"}) {
        expectFailure<CDError>(
            server.url(path),
            [path](const CDError& error) {
                EXPECT_EQ(error.errorCase(), CDErrorCase::contentTooLarge) << path;
                EXPECT_TRUE(error.detail().contains(QStringLiteral("more than a summary can use"))) << path;
            },
            small);
    }
}

TEST_F(ContentDownloaderTest, PDFsServedOrOnDisk) {
    const QByteArray pdf =
        test::makePDF(QStringLiteral("Annual Report"),
                      {{QStringLiteral("Revenue grew"), QStringLiteral("this year.")},
                       {QStringLiteral("Costs fell."), QStringLiteral("The Annual Report was late.")}});
    server.serve("/files/report.pdf", {.contentType = "application/pdf", .body = pdf.toStdString()});
    server.serve("/pdf/2401.00001", {.contentType = "application/octet-stream", .body = pdf.toStdString()});
    const QString onDisk = QDir(homePath()).filePath(QStringLiteral("Downloads/Quarterly Report.pdf"));
    writeFile(onDisk, pdf);

    // The running header goes from the second page on; the same words inside
    // a sentence stay. Lines stay lines.
    const QString text = QStringLiteral(
        "Annual Report\nAnnual Report\nRevenue grew\nthis year.\nCosts fell.\nThe Annual Report was late.");
    EXPECT_EQ(download(server.url("/files/report.pdf")),
              (Results{QStringLiteral("report"), text, ResultType::pdf}));
    EXPECT_EQ(download(server.url("/pdf/2401.00001")),
              (Results{QStringLiteral("2401"), text, ResultType::pdf}));
    EXPECT_EQ(download(QUrl::fromLocalFile(onDisk)),
              (Results{QStringLiteral("Quarterly Report"), text, ResultType::pdf}));

    server.serve("/blank.pdf",
                 {.contentType = "application/pdf", .body = test::makePDF({}, {{}}).toStdString()});
    expectCDError(server.url("/blank.pdf"), CDErrorCase::pdfStringExtractionFailed);
    server.serve("/truncated.pdf", {.contentType = "application/pdf", .body = pdf.left(200).toStdString()});
    expectCDError(server.url("/truncated.pdf"), CDErrorCase::rawConversionFailed);
}

TEST_F(ContentDownloaderTest, LocalFilesByKind) {
    const QString meetings = Utilities::meetingsDirectory();
    const QString transcripts = Utilities::transcriptsDirectory();
    writeFile(meetings + QStringLiteral("/standup.txt"), "Alice: hi\nBob: hello");
    writeFile(transcripts + QStringLiteral("/Weekly Sync.txt"), "We agreed<pad>\non dates.");
    writeFile(homePath() + QStringLiteral("/page.html"), QByteArray::fromStdString(kArticle));
    writeFile(homePath() + QStringLiteral("/meetings-notes/other.txt"), "not in the meetings folder");

    const struct {
        QString path;
        Results expected;
    } cases[] = {
        {meetings + QStringLiteral("/standup.txt"),
         {QStringLiteral("standup"), QStringLiteral("Alice: hi Bob: hello"), ResultType::txt}},
        {transcripts + QStringLiteral("/Weekly Sync.txt"),
         {QStringLiteral("Weekly Sync"), QStringLiteral("We agreed on dates."), ResultType::meeting}},
        {homePath() + QStringLiteral("/page.html"),
         {QStringLiteral("Fixture Article"), QString::fromUtf8(kArticleText), ResultType::article}},
        {homePath() + QStringLiteral("/meetings-notes/other.txt"),
         {QStringLiteral("other"), QStringLiteral("not in the meetings folder"), ResultType::meeting}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(download(QUrl::fromLocalFile(c.path)), c.expected) << c.path.toStdString();

    expectCDError(QUrl::fromLocalFile(QStringLiteral("/dev/zero")), CDErrorCase::unsupportedURL);
    expectCDError(QUrl::fromLocalFile(homePath()), CDErrorCase::unsupportedURL);
    writeFile(homePath() + QStringLiteral("/big.txt"), QByteArray(2 * 1024 * 1024, 'x'));
    expectCDError(QUrl::fromLocalFile(homePath() + QStringLiteral("/big.txt")), CDErrorCase::contentTooLarge);
    expectFailure<FileSystemError>(
        QUrl::fromLocalFile(homePath() + QStringLiteral("/missing.txt")),
        [](const FileSystemError& error) { EXPECT_EQ(error.code(), ENOENT); }, downloader());
}

TEST_F(ContentDownloaderTest, VideoLinksGoToTheCaptionService) {
    server.serve("/watch", {.contentType = "text/html",
                            .body = test::watchPage(test::kCaptionsJson, test::kDetailsJson)});
    server.serve("/api/timedtext", {.contentType = "text/xml", .body = test::kCaptionXml});
    LogCapture log;
    const Results results = download(QUrl(QStringLiteral("https://www.youtube.com/watch?v=abc&t=42s")));
    EXPECT_EQ(results, (Results{QStringLiteral("A talk about caf\u00e9s"),
                                QStringLiteral("Hallo Welt\nso geht's\n"), ResultType::video}));
    EXPECT_TRUE(log.contains(QLatin1String(SummarizationTexts::kDownloadingYouTubeVideo), LogLevel::kDetail));

    // A channel page's first path word is taken for an identifier, and the service then fails.
    server.serve("/watch", {.status = 404, .contentType = "text/html", .body = "<html></html>"});
    expectFailure<YSError>(
        QUrl(QStringLiteral("https://www.youtube.com/results?search_query=cats")),
        [](const YSError& error) { EXPECT_EQ(error.errorCase(), YSErrorCase::invalidURLResponse); },
        downloader());
    EXPECT_EQ(server.requests().back(), "/watch?v=results");
}

TEST(ContentDownloader, VideoIdentifiers) {
    const struct {
        const char* url;
        std::optional<QString> id;
    } cases[] = {
        {"https://www.youtube.com/watch?v=dQw4w9WgXcQ", QStringLiteral("dQw4w9WgXcQ")},
        {"https://m.youtube.com/watch?v=a-B_9&t=1", QStringLiteral("a-B_9")},
        {"https://youtu.be/dQw4w9WgXcQ?si=x", QStringLiteral("dQw4w9WgXcQ")},
        {"https://www.youtube-nocookie.com/embed/xyz", QStringLiteral("xyz")},
        {"https://www.youtube.com/live/abc123", QStringLiteral("abc123")},
        {"http://youtube.com/v/old", QStringLiteral("old")},
        {"https://www.youtube.com/results?search_query=x", QStringLiteral("results")},
        {"https://notyoutube.com/watch?v=x", std::nullopt},
        {"https://example.com/?u=youtube.com/watch?v=x", std::nullopt},
        {"file:///home/u/youtube.com/watch", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContentDownloader::videoIdentifier(QUrl(QString::fromLatin1(c.url))), c.id) << c.url;
}

TEST(ContentDownloader, ResultTypesAndErrorCodes) {
    for (int raw = 0; raw <= 4; ++raw)
        EXPECT_EQ(Results::rawValue(*Results::resultTypeFromRawValue(raw)), raw);
    EXPECT_EQ(Results::resultTypeFromRawValue(5), std::nullopt);
    EXPECT_EQ(Results::resultTypeFromRawValue(-1), std::nullopt);

    const struct {
        CDErrorCase errorCase;
        int code;
    } codes[] = {{CDErrorCase::rawConversionFailed, 0},
                 {CDErrorCase::pdfStringExtractionFailed, 1},
                 {CDErrorCase::unsupportedURL, 3},
                 {CDErrorCase::unsuccessfulStatus, 4},
                 {CDErrorCase::contentTooLarge, 5}};
    for (const auto& c : codes) {
        const CDError error(c.errorCase);
        EXPECT_EQ(error.errorPrefix(), 170);
        EXPECT_EQ(error.errorCode(), c.code);
    }
}

TEST_F(ContentDownloaderTest, DownloadsRunSideBySide) {
    const QByteArray pdf = test::makePDF(QStringLiteral("Side"), {{QStringLiteral("by side")}});
    server.serve("/article", {.contentType = "text/html", .body = kArticle});
    server.serve("/doc.pdf", {.contentType = "application/pdf", .body = pdf.toStdString()});
    server.serve("/watch", {.contentType = "text/html",
                            .body = test::watchPage(test::kCaptionsJson, test::kDetailsJson)});
    server.serve("/api/timedtext", {.contentType = "text/xml", .body = test::kCaptionXml});
    const ContentDownloader shared = downloader();
    const QUrl urls[] = {server.url("/article"), server.url("/doc.pdf"),
                         QUrl(QStringLiteral("https://youtu.be/abc"))};
    // Tasks start at once, so all of them are in flight before the first is awaited.
    std::vector<QCoro::Task<Results>> tasks;
    for (int round = 0; round < 4; ++round) {
        for (const QUrl& url : urls)
            tasks.push_back(shared.downloadAndClean(url));
    }
    for (std::size_t index = 0; index < tasks.size(); ++index) {
        const Results results = test::await(std::move(tasks[index]));
        EXPECT_EQ(results.type,
                  (std::array{ResultType::article, ResultType::pdf, ResultType::video})[index % 3]);
        EXPECT_FALSE(results.content.isEmpty());
    }
}

TEST_F(ContentDownloaderTest, DownloaderMayGoAwayWhileItsDownloadRuns) {
    server.serve("/slow", {.contentType = "text/html", .body = kArticle, .stall = 300ms});
    QCoro::Task<Results> task = [this] {
        const ContentDownloader shortLived = downloader();
        return shortLived.downloadAndClean(server.url("/slow"));
    }();
    EXPECT_EQ(test::await(std::move(task)).title, QStringLiteral("Fixture Article"));
}

} // namespace
} // namespace kavro
