#include "summarization/timed_text_parser.h"

#include "download_test_server.h"
#include "summarization/summarization_errors.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavro {
namespace {

YSErrorCase parseFailure(const QByteArray& xml) {
    try {
        (void)TimedTextParser::parse(xml);
    } catch (const YSError& error) {
        return error.errorCase();
    }
    ADD_FAILURE() << "parsed: " << xml.toStdString();
    return YSErrorCase::invalidURLComponents;
}

TEST(TimedTextParser, DecodesEntitiesInOrder) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"&amp;lt;", "<"},      {"&amp;#39;", "'"}, {"&apos;&gt;&lt;&quot;", "'><\""},
        {"&amp;amp;", "&amp;"}, {"plain", "plain"}, {"&#39;s", "'s"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimedTextParser::decodeEntities(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(TimedTextParser, CollectsEveryPieceWithASpaceAndEndsCuesWithALineFeed) {
    TimedTextParser parser;
    parser.foundCharacters(u"Hello");
    parser.foundCharacters(u"&amp;lt;b&gt;");
    EXPECT_EQ(parser.constructedText(), QStringLiteral("Hello <b> "));
    parser.endCue();
    parser.foundCharacters(u"\n  ");
    parser.endCue();
    parser.foundCharacters(u"next");
    EXPECT_EQ(parser.constructedText(), QStringLiteral("Hello <b>\nnext "));
}

TEST(TimedTextParser, ParsesCaptionDocuments) {
    const struct {
        const char* name;
        const char* xml;
        const char* text;
    } cases[] = {
        {"elements",
         "<?xml version=\"1.0\" encoding=\"utf-8\" ?><transcript><text start=\"0\" dur=\"1\">Hello"
         "</text><text start=\"1\" dur=\"1\">world</text></transcript>",
         "Hello\nworld\n"},
        {"spacedContractionsJoinTheirWord", "<transcript><text>don 't and it 's</text></transcript>",
         "don't and it's\n"},
        {"quotesKeepTheirSpace", "<transcript><text>rock 'n' roll, she said 'ten'</text></transcript>",
         "rock 'n' roll, she said 'ten'\n"},
        {"aCueStartingWithAnApostropheStaysApart",
         "<transcript><text>a lot</text><text>&amp;#39;cause</text></transcript>", "a lot\n'cause\n"},
        {"doublyEscapedApostrophe", "<transcript><text>it&amp;#39;s</text></transcript>", "it's\n"},
        {"unicode", "<transcript><text>caf\xc3\xa9 cr\xc3\xa8me</text></transcript>",
         "caf\xc3\xa9 cr\xc3\xa8me\n"},
        {"entityInsideText", "<transcript><text>rock &amp; roll</text></transcript>", "rock & roll\n"},
        {"newerFormat",
         "<timedtext format=\"3\">\n<body>\n<p t=\"0\"><s>so</s><s t=\"400\"> today</s></p>\n"
         "<p t=\"900\" a=\"1\">\n</p>\n<p t=\"950\"><s>we</s></p>\n</body>\n</timedtext>",
         "so  today\nwe\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TimedTextParser::parse(c.xml), QString::fromUtf8(c.text)) << c.name;
}

TEST(TimedTextParser, MalformedDocumentsFail) {
    EXPECT_EQ(parseFailure("<html><body>Error 500</body>"), YSErrorCase::unableToParseXML);
    EXPECT_EQ(parseFailure("not xml at all"), YSErrorCase::unableToParseXML);
    EXPECT_EQ(parseFailure(""), YSErrorCase::unableToParseXML);
}

// (How fast the bomb is refused is measured by the download benchmark.)
TEST(TimedTextParser, EntityBombFailsWithoutExpanding) {
    QByteArray bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol0 \"lol\">\n";
    for (int i = 1; i < 10; ++i) {
        bomb += QByteArray("<!ENTITY lol") + QByteArray::number(i) + " \"";
        for (int j = 0; j < 10; ++j)
            bomb += "&lol" + QByteArray::number(i - 1) + ";";
        bomb += "\">\n";
    }
    bomb += "]>\n<transcript><text>&lol9;</text></transcript>";

    EXPECT_EQ(parseFailure(bomb), YSErrorCase::unableToParseXML);
}

TEST(TimedTextParser, ExternalEntitiesAndDTDsAreNeverLoaded) {
    QTemporaryDir folder;
    QFile secret(folder.filePath(QStringLiteral("secret.txt")));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("TOP-SECRET");
    secret.close();
    test::DownloadTestServer server;
    server.serve("/evil.dtd", {.contentType = "application/xml-dtd", .body = "<!ENTITY leak \"LEAKED\">"});

    const QByteArray fileEntity = "<?xml version=\"1.0\"?><!DOCTYPE t [<!ENTITY xxe SYSTEM \"" +
                                  QUrl::fromLocalFile(secret.fileName()).toEncoded() +
                                  "\">]><transcript><text>a&xxe;b</text></transcript>";
    EXPECT_EQ(parseFailure(fileEntity), YSErrorCase::unableToParseXML);

    const QByteArray networkDTD = "<?xml version=\"1.0\"?><!DOCTYPE t SYSTEM \"" +
                                  server.url("/evil.dtd").toEncoded() +
                                  "\"><transcript><text>a&leak;b</text></transcript>";
    try {
        const QString text = TimedTextParser::parse(networkDTD);
        EXPECT_FALSE(text.contains(QStringLiteral("LEAKED")));
    } catch (const YSError& error) {
        EXPECT_EQ(error.errorCase(), YSErrorCase::unableToParseXML);
    }
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
} // namespace kavro
