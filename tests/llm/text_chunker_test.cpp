#include "llm/grapheme_boundaries.h"
#include "llm/text_chunker.h"

#include <QElapsedTimer>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include <iostream>
#include <limits>
#include <random>

using namespace kavro;

namespace {

// Texts that exercise the cluster rules, built from a base followed by up to
// two marks: ASCII, CR LF, combining marks, precomposed letters, emoji with
// joiners and variation selectors (surrogate pairs), regional indicators,
// prepend marks, Hangul jamo and CJK. Scripts with Qt's own syllable rules
// (Devanagari, Thai...) are checked on real words below: on stray marks those
// rules break everywhere, even inside surrogate pairs.
const QStringList kBases{
    QStringLiteral("a"),
    QStringLiteral(" "),
    QStringLiteral("\r"),
    QStringLiteral("\n"),
    QStringLiteral("."),
    QString(QChar(0x00E9)),
    QString::fromUcs4(U"\U0001F468"),
    QString::fromUcs4(U"\U0001F1EB"),
    QString::fromUcs4(U"\U0001F1F7"),
    QString(QChar(0x0600)),
    QString(QChar(0x1100)),
    QString(QChar(0x1161)),
    QString(QChar(0x65E5)),
};
const QStringList kMarks{
    QString(QChar(0x0301)),
    QString(QChar(0xFE0F)),
    QString(QChar(0x200D)) + QString::fromUcs4(U"\U0001F468"),
};

QString randomText(std::mt19937& random, int maxBases) {
    std::uniform_int_distribution<int> length(0, maxBases);
    std::uniform_int_distribution<qsizetype> base(0, kBases.size() - 1);
    std::uniform_int_distribution<qsizetype> mark(0, kMarks.size() - 1);
    std::uniform_int_distribution<int> marks(0, 3);
    QString text;
    for (int i = length(random); i > 0; --i) {
        const QString& chosen = kBases[base(random)];
        text += chosen;
        if (chosen == u"\r" || chosen == u"\n")
            continue; // a mark after a control has no base
        for (int m = marks(random) - 1; m > 0; --m)
            text += kMarks[mark(random)];
    }
    return text;
}

std::string hex(const QString& text) {
    std::string result;
    for (const QChar c : text)
        result += QString::number(c.unicode(), 16).rightJustified(4, u'0').toStdString() + " ";
    return result;
}

QStringList clustersByFinder(const QString& text) {
    QStringList clusters;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    for (qsizetype p = finder.toNextBoundary(); p >= 0; p = finder.toNextBoundary()) {
        if (p > start)
            clusters.append(text.mid(start, p - start));
        start = p;
    }
    return clusters;
}

QStringList clusters(const QString& text) {
    const GraphemeBoundaries characters(text);
    QStringList result;
    for (qsizetype i = 0; i < characters.count(); ++i)
        result.append(characters.view(text, i, i + 1).toString());
    return result;
}

QString repeated(const QString& unit, int count) {
    QString text;
    for (int i = 0; i < count; ++i)
        text += unit;
    return text;
}

TEST(GraphemeBoundaries, AgreeWithFullSegmentationOnMixedText) {
    std::mt19937 random(5);
    for (int round = 0; round < 2000; ++round) {
        const QString text = randomText(random, 24);
        ASSERT_EQ(clusters(text), clustersByFinder(text)) << hex(text);
    }
}

TEST(GraphemeBoundaries, AgreeWithFullSegmentationOnRealText) {
    const QStringList sentences{
        QStringLiteral("Namaste: \u0928\u092E\u0938\u094D\u0924\u0947 and \u0915\u094D\u0937\u093F."),
        QStringLiteral("Thai \u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22 text."),
        QStringLiteral("Hangul \u1100\u1161\u11A8 and \uD55C\uAE00, CJK \u65E5\u672C."),
        QString::fromUcs4(U"Flags \U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA, family "
                          U"\U0001F468\u200D\U0001F469\u200D\U0001F467!"),
        QStringLiteral("Caf\u00E9 cafe\u0301 r\u00E9sum\u00E9\r\nnext line\u0600\u0661."),
    };
    for (const QString& sentence : sentences)
        EXPECT_EQ(clusters(sentence), clustersByFinder(sentence)) << hex(sentence);
}

// Full segmentation, except that no cluster ends inside a surrogate pair.
QStringList clustersByFinderKeepingPairs(const QString& text) {
    QStringList clusters = clustersByFinder(text);
    for (qsizetype i = clusters.size() - 1; i > 0; --i) {
        if (clusters[i - 1].back().isHighSurrogate() && clusters[i].front().isLowSurrogate()) {
            clusters[i - 1] += clusters[i];
            clusters.removeAt(i);
        }
    }
    return clusters;
}

TEST(GraphemeBoundaries, AgreeWithFullSegmentationInScriptsWithTheirOwnRules) {
    // Stray marks of such scripts next to spaces and other scripts: Qt's rules
    // for them look past the neighbouring character.
    const QStringList pieces{
        QStringLiteral("a"),      QStringLiteral(" "),
        QStringLiteral("."),      QStringLiteral("\n"),
        QStringLiteral("\u0915"), QStringLiteral("\u0903"),
        QStringLiteral("\u094D"), QStringLiteral("\u0E01"),
        QStringLiteral("\u0E31"), QStringLiteral("\u1780"),
        QStringLiteral("\u17B6"), QStringLiteral("\u00E9"),
        QStringLiteral("\u0301"), QString::fromUcs4(U"\U0001F468"),
    };
    std::mt19937 random(11);
    std::uniform_int_distribution<int> length(0, 12);
    std::uniform_int_distribution<qsizetype> piece(0, pieces.size() - 1);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        for (int i = length(random); i > 0; --i)
            text += pieces[piece(random)];
        ASSERT_EQ(clusters(text), clustersByFinderKeepingPairs(text)) << hex(text);
    }
    // Found by fuzzing: a mark after a space that follows a letter of another script.
    for (const QString& text : {QStringLiteral("a \u0903"), QStringLiteral("a \u0E31")})
        EXPECT_EQ(clusters(text), clustersByFinder(text)) << hex(text);
    const QStringList chunks = TextChunker::chunk(QStringLiteral("a \u0E31"), {QStringLiteral("\n")}, 2, 0);
    for (const QString& chunk : chunks)
        EXPECT_NE(chunk, QStringLiteral("\u0E31"));
}

TEST(GraphemeBoundaries, CountUserPerceivedCharacters) {
    EXPECT_EQ(GraphemeBoundaries(QString()).count(), 0);
    EXPECT_EQ(GraphemeBoundaries(QStringLiteral("ab\r\ncd")).count(), 5);
    EXPECT_EQ(GraphemeBoundaries(QStringLiteral("e\u0301a")).count(), 2);
    EXPECT_EQ(GraphemeBoundaries(QString::fromUcs4(U"\U0001F1EB\U0001F1F7x")).count(), 2);
    // A spacing mark without a base: one character, and the emoji after it stays whole.
    EXPECT_EQ(clusters(QString::fromUcs4(U"\u0903\U0001F468")),
              (QStringList{QString(QChar(0x0903)), QString::fromUcs4(U"\U0001F468")}));
}

// --- chunking at separators ---------------------------------------------------

struct SeparatorCase {
    const char* name;
    QString text;
    QStringList separators;
    int chunkSize;
    int overlap;
    QStringList expected;
};

TEST(TextChunkerSeparators, CutsAndPacksPieces) {
    const QStringList dot{QStringLiteral(".")};
    const QStringList lineFeed{QStringLiteral("\n")};
    const QString longPiece = repeated(QStringLiteral("x"), 1200);
    const std::vector<SeparatorCase> cases{
        {"empty text", QString(), dot, 8, 0, {}},
        {"only separators", QStringLiteral("...\n."), {".", "\n"}, 8, 0, {}},
        {"overlap carries the tail", QStringLiteral("aaaa.bbbb.cccc"), dot, 8, 2, {"aaaabbbb", "bbcccc"}},
        {"a full chunk waits for the next piece",
         QStringLiteral("aaaa.bbbb.cc"),
         dot,
         8,
         0,
         {"aaaabbbb", "cc"}},
        {"a full chunk at the end", QStringLiteral("aaaa.bbbb"), dot, 8, 0, {"aaaabbbb"}},
        {"long piece is cut",
         longPiece,
         dot,
         512,
         0,
         {longPiece.left(512), longPiece.mid(512, 512), longPiece.mid(1024)}},
        {"lines are joined without a break", QStringLiteral("ab\ncd\n"), lineFeed, 10, 0, {"abcd"}},
        {"CR LF is not a line-feed separator", QStringLiteral("ab\r\ncd"), lineFeed, 10, 0, {"ab\r\ncd"}},
        {"no separators leave one piece", QStringLiteral("ab.cd"), {}, 3, 0, {"ab.", "cd"}},
        {"a short chunk is carried whole", QStringLiteral("ab.cdefgh"), dot, 6, 4, {"ab", "abcdefgh"}},
        {"characters, not code units",
         repeated(QStringLiteral("e\u0301"), 5),
         dot,
         4,
         0,
         {repeated(QStringLiteral("e\u0301"), 4), QStringLiteral("e\u0301")}},
        {"separators match canonically",
         QStringLiteral("ae\u0301b"),
         {QStringLiteral("\u00E9")},
         8,
         0,
         {"ab"}},
        {"a separator with a mark is no separator", QStringLiteral("a.\u0301b"), dot, 8, 0, {"a.\u0301b"}},
        {"a chunk size below 1 counts as 1", QStringLiteral("abc"), dot, 0, 0, {"a", "b", "c"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextChunker::chunk(c.text, c.separators, c.chunkSize, c.overlap), c.expected) << c.name;
}

TEST(TextChunkerSeparators, WithoutOverlapChunksAreBoundedAndLoseOnlySeparators) {
    std::mt19937 random(11);
    const QStringList separators{QStringLiteral("\n"), QStringLiteral(".")};
    for (int round = 0; round < 500; ++round) {
        const QString text = randomText(random, 60);
        const int size = 1 + round % 9;
        const QStringList chunks = TextChunker::chunk(text, separators, size, 0);

        // Chunks are runs of the text's characters (separators left out), so
        // they are measured in those characters, not by segmenting them anew.
        QStringList kept;
        for (const QString& character : clusters(text)) {
            if (character != u"\n" && character != u".")
                kept.append(character);
        }
        EXPECT_EQ(chunks.join(QString()), kept.join(QString())) << text.toStdString();
        qsizetype next = 0;
        for (const QString& chunk : chunks) {
            EXPECT_FALSE(chunk.isEmpty());
            qsizetype units = 0;
            int characters = 0;
            while (units < chunk.size() && next < kept.size()) {
                units += kept[next++].size();
                ++characters;
            }
            EXPECT_LE(characters, size) << text.toStdString();
        }
    }
}

// --- sliding token window -----------------------------------------------------

// The window exactly as described step by step: characters gathered into
// tokens, tokens into chunks, a full chunk starting a new one with its tail.
QStringList referenceWindows(const QString& text, int chunkSize, int tokenLength, int overlap) {
    if (overlap >= chunkSize)
        return {};
    QList<QStringList> chunks{QStringList()};
    QString pending;
    int count = 0;
    const auto addToken = [&](const QString& token) {
        if (chunks.last().size() >= chunkSize)
            chunks.append(overlap > 0 ? chunks.last().mid(chunks.last().size() - overlap) : QStringList());
        chunks.last().append(token);
    };
    for (const QString& character : clusters(text)) {
        if (count == tokenLength) {
            addToken(pending);
            pending.clear();
            count = 0;
        }
        pending += character;
        ++count;
    }
    if (!pending.isEmpty())
        addToken(pending);
    QStringList result;
    for (const QStringList& chunk : chunks)
        result.append(chunk.join(QString()));
    return result;
}

TEST(TextChunkerTokens, MatchesTheStepwiseWindow) {
    std::mt19937 random(3);
    for (int round = 0; round < 600; ++round) {
        const QString text = randomText(random, 80);
        const int chunkSize = 1 + round % 7;
        const int tokenLength = 1 + round % 5;
        const int overlap = round % chunkSize;
        ASSERT_EQ(TextChunker::chunk(text, chunkSize, tokenLength, overlap),
                  referenceWindows(text, chunkSize, tokenLength, overlap))
            << text.toStdString() << " " << chunkSize << "/" << tokenLength << "/" << overlap;
    }
}

TEST(TextChunkerTokens, EdgeCases) {
    const QString ten = QStringLiteral("abcdefghij");
    EXPECT_EQ(TextChunker::chunk(ten, 2, 4, 1), (QStringList{"abcdefgh", "efghij"}));
    EXPECT_EQ(TextChunker::chunk(QString(), 5, 4, 1), QStringList{QString()});
    EXPECT_TRUE(TextChunker::chunk(repeated(ten, 100), 60, 4, 60).isEmpty());
    EXPECT_TRUE(TextChunker::chunk(repeated(ten, 100), 30, 4, 60).isEmpty());
    // A long text: chunks of 430 tokens sharing 60 cover 800 tokens in two.
    const QString text = repeated(ten, 320);
    EXPECT_EQ(TextChunker::chunk(text, 430, 4, 60), (QStringList{text.left(1720), text.mid(1480)}));
}

// --- word window --------------------------------------------------------------

struct WordCase {
    const char* name;
    QString text;
    int wordsPerChunk;
    int overlapWords;
    QStringList expected;
};

TEST(TextChunkerWords, PacksLinesIntoWordWindows) {
    const std::vector<WordCase> cases{
        {"overlap word starts the next chunk", QStringLiteral("a b c\nd e"), 3, 1, {"a b c", "c d e"}},
        {"no overlap leaves a single space", QStringLiteral("a b c\nd e"), 3, 0, {"a b c", " d e"}},
        {"short lines are joined", QStringLiteral("a\nb"), 3, 0, {"a b"}},
        {"a long line is split", QStringLiteral("a b c d e f g"), 3, 1, {"a b c", "c d e", "e f g"}},
        {"empty lines and words are dropped", QStringLiteral("  a   b \n\n c"), 5, 0, {"a b c"}},
        {"empty text", QString(), 3, 1, {}},
        {"an overlap too large is bounded", QStringLiteral("a b c d"), 2, 5, {"a b", "b c", "c d"}},
        {"a spaced mark stays inside its word", QStringLiteral("x \u0301y z"), 1, 0, {"x \u0301y", " z"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextChunker::chunk(c.text, c.wordsPerChunk, c.overlapWords), c.expected) << c.name;
}

TEST(TextChunkerWords, OneLongLineTakesLinearTime) {
    // Two million units on one line: with the rest of the line copied for
    // every chunk this took seconds, growing fourfold per doubling. The time
    // of a line four times as long is compared, not a limit: a loaded machine
    // slows both alike. The two lengths are timed in turn, five times each,
    // and each keeps its fastest run, so a burst of load hits neither alone.
    const auto timed = [](const QString& text) {
        QElapsedTimer timer;
        timer.start();
        (void)TextChunker::chunk(text, 100, 10);
        return timer.nsecsElapsed();
    };
    constexpr int kWords = 432'000;
    const QString text = repeated(QStringLiteral("word "), kWords);
    const QString quarter = repeated(QStringLiteral("word "), kWords / 4);
    qint64 small = std::numeric_limits<qint64>::max();
    qint64 large = std::numeric_limits<qint64>::max();
    for (int run = 0; run < 5; ++run) {
        small = std::min(small, timed(quarter));
        large = std::min(large, timed(text));
    }
    std::cout << "word windows on one line: " << quarter.size() << " units " << small / 1'000'000 << " ms, "
              << text.size() << " units " << large / 1'000'000 << " ms\n";
    EXPECT_LT(large, 8 * std::max<qint64>(small, 1'000'000));

    const QStringList chunks = TextChunker::chunk(text, 100, 10);
    ASSERT_EQ(chunks.size(), 1 + (kWords - 100 + 89) / 90);
    EXPECT_EQ(chunks.front(), repeated(QStringLiteral("word "), 100).chopped(1));
    EXPECT_EQ(chunks[1], chunks.front());
}

} // namespace
