#include "summarization/content_cleaning.h"

#include <gtest/gtest.h>

namespace kavro {
namespace {

using ContentCleaning::BodyKind;

struct SniffCase {
    const char* name;
    QByteArray body;
    QByteArray contentType;
    BodyKind kind;
    QByteArray charset;
};

class SniffTest : public ::testing::TestWithParam<SniffCase> {};

TEST_P(SniffTest, DecidesTheKind) {
    const SniffCase& c = GetParam();
    const ContentCleaning::Sniffed sniffed = ContentCleaning::sniff(c.body, c.contentType);
    EXPECT_EQ(sniffed.kind, c.kind);
    EXPECT_EQ(sniffed.charset, c.charset);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, SniffTest,
    ::testing::Values(
        SniffCase{"pdfMagicBeatsAnyType", "%PDF-1.7\n<html>", "text/html", BodyKind::pdf, ""},
        SniffCase{"pdfMagicAfterJunk", QByteArray(100, 'x') + "%PDF-1.4", "", BodyKind::pdf, ""},
        SniffCase{"pdfByType", "\x01\x02", "application/pdf", BodyKind::pdf, ""},
        SniffCase{"htmlByTypeWithoutMarkup", "just words", "text/html; charset=\"ISO-8859-1\"",
                  BodyKind::html, "iso-8859-1"},
        SniffCase{"typedTextMentioningHtml", "the <html tag", "text/plain; charset=utf-8", BodyKind::text,
                  "utf-8"},
        SniffCase{"untypedUpperCaseHtml", "<HTML><BODY>x</BODY></HTML>", "", BodyKind::html, ""},
        SniffCase{"untypedUpperCaseDoctype", "<!DOCTYPE HTML>\n<p>x", "", BodyKind::html, ""},
        SniffCase{"untypedMentionOfHtml", "a chat log that says <html", "", BodyKind::html, ""},
        SniffCase{"octetStreamHtml", "<html>x</html>", "application/octet-stream", BodyKind::html, ""},
        SniffCase{"untypedLatin1Html", "<html><p>Caf\xe9</p></html>", "", BodyKind::html, ""},
        SniffCase{"untypedUtf8Text", "caf\xc3\xa9 notes", "", BodyKind::text, ""},
        SniffCase{"untypedBinary", "\x89PNG\r\n\x1a\n\xff\xfe", "", BodyKind::unknown, ""}),
    [](const ::testing::TestParamInfo<SniffCase>& info) { return std::string(info.param.name); });

TEST(ContentCleaning, DecodesTextStrictlyUnlessACharsetIsDeclared) {
    EXPECT_EQ(ContentCleaning::decodeText("caf\xc3\xa9", ""), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(ContentCleaning::decodeText("caf\xe9", ""), std::nullopt);
    EXPECT_EQ(ContentCleaning::decodeText("caf\xe9", "iso-8859-1"), QStringLiteral("caf\u00e9"));
    EXPECT_EQ(ContentCleaning::decodeText("caf\xc3\xa9", "bogus-charset"), QStringLiteral("caf\u00e9"));
}

TEST(ContentCleaning, CleansPlainText) {
    const struct {
        QString in;
        QString out;
    } cases[] = {
        {QStringLiteral("one\ntwo"), QStringLiteral("one two")},
        {QStringLiteral("one\r\ntwo"), QStringLiteral("one\r\ntwo")},
        {QStringLiteral("a<EOS>b<pad>c"), QStringLiteral("abc")},
        {QStringLiteral(" \t\u00a0 text \t"), QStringLiteral("text")},
        {QStringLiteral("\nline\n"), QStringLiteral("line")},
        {QStringLiteral("<EO\nS>"), QStringLiteral("<EO S>")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContentCleaning::cleanPlainText(c.in), c.out) << c.in.toStdString();
}

TEST(ContentCleaning, TitleIsTheLastPathComponentWithoutExtension) {
    const struct {
        const char* url;
        const char* title;
    } cases[] = {
        {"https://example.com/docs/report.pdf", "report"},
        {"https://arxiv.org/pdf/2401.00001", "2401"},
        {"https://example.com/", "/"},
        {"https://example.com/dir/", "dir"},
        {"https://example.com", ""},
        {"file:///home/u/transcripts/Weekly%20Sync.txt", "Weekly Sync"},
        {"file:///tmp/.hidden", ".hidden"},
        {"file:///tmp/archive.tar.gz", "archive.tar"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContentCleaning::titleFromURL(QUrl(QString::fromLatin1(c.url))), QString::fromUtf8(c.title))
            << c.url;
}

} // namespace
} // namespace kavro
