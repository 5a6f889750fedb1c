#include "llm/grapheme_boundaries.h"
#include "llm/text_chunker.h"

#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <utility>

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
    QStringLiteral("\t"),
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

bool isRegionalIndicator(const QString& text, qsizetype i) {
    return i + 1 < text.size() && text[i].unicode() == 0xD83C && text[i + 1].unicode() >= 0xDDE6 &&
           text[i + 1].unicode() <= 0xDDFF;
}

// The finder's clusters with regional indicators paired as Unicode pairs
// them, counting from the start of each run (Qt 6.4 miscounts after a
// character outside the Basic Multilingual Plane).
QStringList withPairedIndicators(const QString& text, const QStringList& found) {
    std::vector<bool> breaks(static_cast<std::size_t>(text.size()) + 1, false);
    qsizetype offset = 0;
    for (const QString& cluster : found) {
        breaks[static_cast<std::size_t>(offset)] = true;
        offset += cluster.size();
    }
    for (qsizetype i = 0; i < text.size();) {
        if (!isRegionalIndicator(text, i)) {
            ++i;
            continue;
        }
        int inRun = 1;
        for (i += 2; isRegionalIndicator(text, i); i += 2, ++inRun)
            breaks[static_cast<std::size_t>(i)] = inRun % 2 == 0;
    }
    QStringList result;
    qsizetype start = 0;
    for (qsizetype i = 1; i <= text.size(); ++i) {
        if (i == text.size() || breaks[static_cast<std::size_t>(i)]) {
            result.append(text.mid(start, i - start));
            start = i;
        }
    }
    if (text.isEmpty())
        result.clear();
    return result;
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
        ASSERT_EQ(clusters(text), withPairedIndicators(text, clustersByFinder(text))) << hex(text);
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

// Flags are pairs of regional indicators counted from the start of their run,
// also after an emoji outside the Basic Multilingual Plane, where Qt's finder
// counts wrong.
TEST(GraphemeBoundaries, RegionalIndicatorsPairFromTheStartOfTheirRun) {
    const QString grinning = QString::fromUcs4(U"\U0001F600");
    const QString france = QString::fromUcs4(U"\U0001F1EB\U0001F1F7");
    const QString germany = QString::fromUcs4(U"\U0001F1E9\U0001F1EA");
    const QString lone = QString::fromUcs4(U"\U0001F1EB");
    EXPECT_EQ(TextChunker::chunk(grinning + france, {QStringLiteral("\n")}, 2, 0),
              QStringList{grinning + france});
    const struct {
        const char* name;
        QString text;
        QStringList expected;
    } cases[] = {
        {"after an emoji", grinning + france, {grinning, france}},
        {"two flags after an emoji", grinning + france + germany, {grinning, france, germany}},
        {"an odd run", grinning + france + lone, {grinning, france, lone}},
        {"a mark ends the run",
         france + QStringLiteral("\u0301") + germany,
         {france + QStringLiteral("\u0301"), germany}},
        {"after a letter",
         QStringLiteral("a") + lone + france,
         {QStringLiteral("a"), lone + france.left(2), france.mid(2)}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(clusters(c.text), c.expected) << c.name;
}

// Whether a character is of a script Qt segments by rules of its own.
bool hasOwnRules(char32_t code) {
    switch (QChar::script(code)) {
    case QChar::Script_Devanagari:
    case QChar::Script_Thai:
    case QChar::Script_Khmer:
        return true;
    default:
        return false;
    }
}

// Full segmentation, except that no cluster ends inside a surrogate pair, and
// that between two characters of other scripts the plain rules break: a
// stretch of them segmented alone (the rules of Devanagari, Thai or Khmer
// would break an emoji sequence in the run next to them).
QStringList clustersByFinderKeepingPairs(const QString& text) {
    std::vector<bool> breaks(static_cast<std::size_t>(text.size()) + 1, false);
    qsizetype offset = 0;
    for (const QString& cluster : clustersByFinder(text)) {
        breaks[static_cast<std::size_t>(offset)] = true;
        offset += cluster.size();
    }
    const QList<uint> codes = text.toUcs4();
    std::vector<bool> own(static_cast<std::size_t>(text.size()), false);
    for (qsizetype unit = 0, i = 0; i < codes.size(); ++i) {
        const qsizetype units = codes[i] > 0xFFFF ? 2 : 1;
        for (qsizetype k = 0; k < units; ++k)
            own[static_cast<std::size_t>(unit + k)] = hasOwnRules(codes[i]);
        unit += units;
    }
    for (qsizetype first = 0; first < text.size();) {
        if (own[static_cast<std::size_t>(first)]) {
            ++first;
            continue;
        }
        qsizetype last = first;
        while (last < text.size() && !own[static_cast<std::size_t>(last)])
            ++last;
        for (qsizetype p = first + 1; p < last; ++p)
            breaks[static_cast<std::size_t>(p)] = false;
        // Its edges are the whole text's to decide.
        qsizetype at = first;
        for (const QString& cluster : clustersByFinder(text.mid(first, last - first))) {
            if (at > first)
                breaks[static_cast<std::size_t>(at)] = true;
            at += cluster.size();
        }
        first = last;
    }
    QStringList clusters;
    qsizetype start = 0;
    for (qsizetype p = 1; p <= text.size(); ++p) {
        if (p < text.size() && (!breaks[static_cast<std::size_t>(p)] ||
                                (text[p - 1].isHighSurrogate() && text[p].isLowSurrogate())))
            continue;
        clusters.append(text.mid(start, p - start));
        start = p;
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
    // An emoji family next to Thai is one character, as it is anywhere else.
    const QString family = QString::fromUcs4(U"\U0001F468\U0001F3FB\u200D\U0001F469\u200D\U0001F467");
    const QString thai = QStringLiteral("\u0E20\u0E32\u0E29\u0E32\u0E44\u0E17\u0E22");
    EXPECT_EQ(clusters(family + QStringLiteral("\n") + thai),
              QStringList{family} + QStringList{QStringLiteral("\n")} + clustersByFinder(thai));
    const QStringList thaiThenFamilies = clustersByFinder(thai) + QStringList{family, family};
    EXPECT_EQ(clusters(thai + family + family), thaiThenFamilies);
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
    const QStringList both{QStringLiteral("\n"), QStringLiteral(".")};
    const QString longPiece = repeated(QStringLiteral("x"), 1200);
    const std::vector<SeparatorCase> cases{
        {"empty text", QString(), dot, 8, 0, {}},
        {"only separators", QStringLiteral("\n\n"), both, 8, 0, {}},
        {"a full stop stays with its sentence", QStringLiteral("abc.def.gh"), dot, 8, 0, {"abc.def.", "gh"}},
        {"a full chunk at the end", QStringLiteral("abc.def."), dot, 8, 0, {"abc.def."}},
        {"overlap carries the tail",
         QStringLiteral("aaaa. bbbb. cccc"),
         dot,
         8,
         2,
         {"aaaa.", "a. bbbb.", "b. cccc"}},
        {"a space joins sentences, the line feed joins lines",
         QStringLiteral("One. Two.\nThree"),
         both,
         9,
         0,
         {"One. Two.", "Three"}},
        {"joined lines keep their line feed",
         QStringLiteral("matter.\nNorwegian yards"),
         both,
         512,
         0,
         {"matter.\nNorwegian yards"}},
        {"lines are joined by their line feed", QStringLiteral("ab\ncd\n"), lineFeed, 10, 0, {"ab\ncd"}},
        {"whitespace between pieces becomes one character",
         QStringLiteral("A.   \n\n  B.  C"),
         both,
         512,
         0,
         {"A.\nB. C"}},
        {"numbers and abbreviations stay whole",
         QStringLiteral("pi is 3.14, e.g. here"),
         both,
         512,
         0,
         {"pi is 3.14, e.g. here"}},
        {"a long sentence is cut after a whole word",
         QStringLiteral("alpha beta gamma"),
         dot,
         12,
         0,
         {"alpha beta", "gamma"}},
        {"a long piece without spaces is cut",
         longPiece,
         dot,
         512,
         0,
         {longPiece.left(512), longPiece.mid(512, 512), longPiece.mid(1024)}},
        {"CR LF is not a line-feed separator", QStringLiteral("ab\r\ncd"), lineFeed, 10, 0, {"ab\r\ncd"}},
        {"no separators leave one piece", QStringLiteral("ab.cd"), {}, 3, 0, {"ab.", "cd"}},
        {"a short chunk is carried whole", QStringLiteral("ab. cdefgh"), dot, 6, 4, {"ab.", "ab. cdefgh"}},
        // A stop followed by anything but whitespace ends no sentence: the
        // text is cut between words instead.
        {"a number with a point stays whole",
         QStringLiteral("The price was 3.14 NOK per kWh."),
         both,
         20,
         0,
         {"The price was 3.14", "NOK per kWh."}},
        {"an address stays whole",
         QStringLiteral("Read https://example.org/reports today."),
         both,
         30,
         0,
         {"Read", "https://example.org/reports", "today."}},
        {"a stop before a line feed or the end ends a sentence",
         QStringLiteral("At 3.\n14 NOK.Then"),
         both,
         8,
         0,
         {"At 3.\n14", "NOK.Then"}},
        {"characters, not code units",
         repeated(QStringLiteral("e\u0301"), 5),
         dot,
         4,
         0,
         {repeated(QStringLiteral("e\u0301"), 4), QStringLiteral("e\u0301")}},
        {"separators match canonically",
         QStringLiteral("ae\u0301b"),
         {QStringLiteral("\u00E9")},
         2,
         0,
         {"ae\u0301", "b"}},
        {"a separator with a mark is no separator", QStringLiteral("a.\u0301b"), dot, 8, 0, {"a.\u0301b"}},
        {"a chunk size below 1 counts as 1", QStringLiteral("abc"), dot, 0, 0, {"a", "b", "c"}},
        // Scripts written without spaces end their sentences with "。", "！"
        // and "？", and a cut inside a sentence falls between characters but
        // never inside a number or an address.
        {"Japanese sentences end at their full stops",
         QStringLiteral("価格は2.05ドルだった。詳細はhttps://example.org/ja/a.b?x=1.5を参照。"),
         both,
         40,
         0,
         {"価格は2.05ドルだった。", "詳細はhttps://example.org/ja/a.b?x=1.5を参照。"}},
        {"Chinese sentences end at their marks",
         QStringLiteral("这是真的吗？价格上涨了3.5%！工程师预计成本将在2030年下降。"),
         both,
         17,
         0,
         {"这是真的吗？价格上涨了3.5%！", "工程师预计成本将在2030年下降。"}},
        {"closing quotes stay with their sentence",
         QStringLiteral("「本当ですか？」と聞いた。"),
         both,
         8,
         0,
         {"「本当ですか？」", "と聞いた。"}},
        {"a cut inside a sentence keeps a number whole",
         QStringLiteral("浮体式の風車は海の上で電気を作る出力は2.05メガワット"),
         both,
         20,
         0,
         {"浮体式の風車は海の上で電気を作る出力は", "2.05メガワット"}},
        {"a cut inside a sentence keeps an address whole",
         QStringLiteral("报告见https://example.org/zh/report.html"),
         both,
         36,
         0,
         {"报告见", "https://example.org/zh/report.html"}},
        {"a cut inside a sentence keeps a Japanese address's numbers whole",
         QStringLiteral("本社は東京都千代田区丸の内1丁目9番1号にある。支店は１－９－１だ。"),
         both,
         17,
         0,
         {"本社は東京都千代田区丸の内", "1丁目9番1号にある。", "支店は１－９－１だ。"}},
        {"a full-width point inside a number ends nothing",
         QStringLiteral("２．５メートル"),
         both,
         10,
         0,
         {"２．５メートル"}},
        // The stop of a common abbreviation ends no sentence, and a cut
        // inside one falls before it rather than after it.
        {"abbreviations end no sentence",
         QStringLiteral("Dr. Nordby met the U.S. delegation. They agreed on no. 7 of the list."),
         both,
         20,
         0,
         {"Dr. Nordby met the", "U.S. delegation.", "They agreed on no. 7", "of the list."}},
        {"abbreviations of companies, offices and degrees, and et al.",
         QStringLiteral("Acme Inc. hired Gov. Lee. A Ph.D. student and Nordby et al. agreed."),
         both,
         45,
         0,
         {"Acme Inc. hired Gov. Lee.", "A Ph.D. student and Nordby et al. agreed."}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextChunker::chunk(c.text, c.separators, c.chunkSize, c.overlap), c.expected) << c.name;
}

// A chunk a server refuses is halved at whitespace, else at a sentence's
// end of a script without spaces, else between characters outside a number
// or an address, nearest the middle.
TEST(TextChunkerHalves, CutNearTheMiddleWhereWordsAllow) {
    const struct {
        const char* name;
        QString text;
        std::optional<std::pair<QString, QString>> halves;
    } cases[] = {
        {"at whitespace", QStringLiteral("one two three four"),
         std::pair{QString("one two"), QString("three four")}},
        {"at a Japanese full stop",
         QStringLiteral("価格は2.05ドルだった。詳細はhttps://example.org/ja/a.b?x=1.5を参照。"),
         std::pair{QString("価格は2.05ドルだった。"),
                   QString("詳細はhttps://example.org/ja/a.b?x=1.5を参照。")}},
        {"beside a number", QStringLiteral("出力は2.05メ"), std::pair{QString("出力は"), QString("2.05メ")}},
        {"between two words of one address", QStringLiteral("token14=15gvwl&ts=1712"),
         std::pair{QString("token14="), QString("15gvwl&ts=1712")}},
        {"too short", QStringLiteral("a"), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextChunker::halves(c.text), c.halves) << c.name;
}

// What is wrong with `chunks` of `text` cut at most `size` characters long;
// empty when nothing. The chunks must give the text's characters other than
// whitespace, in order and each once, and whitespace only where the text had
// some: a word may be split between two chunks, never glued to another. Each
// character of a chunk is matched against the text's own characters, so a
// chunk is never segmented anew.
std::string wordsKeptApart(const QString& text, const QStringList& chunks, qsizetype size) {
    const GraphemeBoundaries characters(text);
    const auto isBlank = [](QStringView character) {
        return (character.size() == 1 && character[0].isSpace()) || character == u"\r\n";
    };
    struct Character {
        QStringView text;
        bool spaced; // whitespace stands before it in the text
    };
    std::vector<Character> words;
    bool spaced = true;
    for (qsizetype i = 0; i < characters.count(); ++i) {
        const QStringView character = characters.view(text, i, i + 1);
        if (isBlank(character)) {
            spaced = true;
        } else {
            words.push_back({character, spaced});
            spaced = false;
        }
    }
    std::size_t next = 0;
    for (const QString& chunk : chunks) {
        if (chunk.isEmpty())
            return "an empty chunk";
        const QStringView rest(chunk);
        qsizetype at = 0;
        qsizetype count = 0;
        bool afterWord = false;
        while (at < chunk.size()) {
            ++count;
            if (next < words.size() && rest.mid(at).startsWith(words[next].text)) {
                if (afterWord && words[next].spaced)
                    return "two words glued in " + chunk.toStdString();
                at += words[next].text.size();
                ++next;
                afterWord = true;
                continue;
            }
            const qsizetype blank = rest.mid(at, 2) == u"\r\n" ? 2 : (chunk[at].isSpace() ? 1 : 0);
            if (blank == 0)
                return "a character out of place in " + chunk.toStdString();
            if (next < words.size() && !words[next].spaced)
                return "whitespace inside a word in " + chunk.toStdString();
            at += blank;
            afterWord = false;
        }
        if (count > size)
            return "a chunk of " + std::to_string(count) + " characters: " + chunk.toStdString();
    }
    if (next != words.size())
        return "characters lost";
    return {};
}

TEST(TextChunkerSeparators, WithoutOverlapChunksAreBoundedAndKeepWordsApart) {
    std::mt19937 random(11);
    const QStringList separators{QStringLiteral("\n"), QStringLiteral(".")};
    for (int round = 0; round < 2000; ++round) {
        const QString text = randomText(random, 60);
        const int size = 1 + round % 9;
        EXPECT_EQ(wordsKeptApart(text, TextChunker::chunk(text, separators, size, 0), size), std::string())
            << hex(text);
    }
}

// Where each chunk stands in the text: [first, last) in UTF-16 units, from
// its first character that is not whitespace to its last. The chunks hold
// the text's characters other than whitespace, in order.
std::vector<std::pair<qsizetype, qsizetype>> placesOf(const QString& text, const QStringList& chunks) {
    std::vector<std::pair<qsizetype, qsizetype>> places;
    qsizetype at = 0;
    for (const QString& chunk : chunks) {
        std::pair<qsizetype, qsizetype> place{-1, -1};
        for (const QChar c : chunk) {
            if (c.isSpace())
                continue;
            while (at < text.size() && text[at] != c)
                ++at;
            if (at == text.size())
                return {};
            if (place.first < 0)
                place.first = at;
            place.second = ++at;
        }
        places.push_back(place);
    }
    return places;
}

bool isWordCharacter(QChar c) {
    return c.unicode() < 0x80 && c.isLetterOrNumber();
}

// The run of letters and digits (with the points and commas of its numbers)
// a cut at `at` falls inside; none when it falls between two.
std::optional<std::pair<qsizetype, qsizetype>> tokenAround(const QString& text, qsizetype at) {
    const auto inside = [&](qsizetype i) {
        if (i < 0 || i >= text.size())
            return false;
        if (isWordCharacter(text[i]))
            return true;
        return (text[i] == u'.' || text[i] == u',') && i > 0 && i + 1 < text.size() &&
               text[i - 1].isDigit() && text[i + 1].isDigit();
    };
    if (!inside(at - 1) || !inside(at))
        return std::nullopt;
    qsizetype first = at - 1;
    while (inside(first - 1))
        --first;
    qsizetype last = at;
    while (inside(last))
        ++last;
    return std::pair{first, last};
}

// A page's text full of addresses and code: query strings and a minified
// line far longer than a passage with no whitespace in them, numbers, and a
// key of 700 letters and digits that no passage can hold.
QString addressesAndCode() {
    QString text = QStringLiteral("Tracking pixels on this page load from the addresses below.\n");
    for (int line = 0; line < 6; ++line) {
        text += QStringLiteral("https://collect.example.net/p/%1/beacon.gif?v=2.%2").arg(line).arg(line * 7);
        for (int k = 0; k < 24; ++k)
            text += QStringLiteral("&amp;token%1=%2gvwl%3x&amp;ts=1712%4.5%5")
                        .arg(k + line)
                        .arg(k * 13 + 2)
                        .arg(k * 31 % 97)
                        .arg(k * 4711 % 10000)
                        .arg(k);
        text += QStringLiteral("\nThe beacon above fires on every view, costing 1,234.5 ms in total.\n");
    }
    text += QStringLiteral("var q=window.location.search.substring(1);");
    for (int k = 0; k < 60; ++k)
        text += QStringLiteral("a%1=b.c%2(d%3,0x%4ff)/2.5e3;").arg(k).arg(k * 3).arg(k + 1).arg(k % 10);
    text += QStringLiteral("\nThe key is ");
    for (int k = 0; k < 70; ++k)
        text += QStringLiteral("Qm9vZk%1yXz").arg(k % 10);
    text += QStringLiteral(" and it never changes.\n");
    return text;
}

// The vector store's passages: wherever a passage has a place between two
// runs of letters and digits, it ends there, not inside an address's word
// or a number ("&amp;toke|n14=15gvwl"); a run longer than a passage is cut
// where the passage is full, at a character's edge.
TEST(TextChunkerSeparators, PassagesEndBetweenTheWordsOfAnAddress) {
    const QString text = addressesAndCode();
    const QStringList separators{QStringLiteral("\n"), QStringLiteral(".")};
    for (const int size : {512, 200, 64}) {
        SCOPED_TRACE(size);
        const QStringList chunks = TextChunker::chunk(text, separators, size, 0);
        const auto places = placesOf(text, chunks);
        ASSERT_EQ(places.size(), static_cast<std::size_t>(chunks.size())) << "characters out of place";
        int overlong = 0;
        for (std::size_t k = 0; k + 1 < places.size(); ++k) {
            const qsizetype cut = places[k].second;
            EXPECT_LE(cut, places[k + 1].first);
            const auto token = tokenAround(text, cut);
            if (!token || places[k + 1].first != cut)
                continue;
            if (token->second - token->first > size) {
                // Only a run no passage holds is cut, and only where the passage is full.
                ++overlong;
                EXPECT_EQ(chunks[static_cast<qsizetype>(k)].size(), size)
                    << chunks[static_cast<qsizetype>(k)].toStdString();
                continue;
            }
            ADD_FAILURE() << "a passage ends inside "
                          << text.mid(token->first, token->second - token->first).toStdString() << ": ..."
                          << chunks[static_cast<qsizetype>(k)].right(30).toStdString() << "|"
                          << chunks[static_cast<qsizetype>(k + 1)].left(30).toStdString() << "...";
        }
        // The key of 700 characters is cut once or more, so it is there to be cut.
        EXPECT_GE(overlong, 1);
        for (const QString& chunk : chunks)
            EXPECT_LE(GraphemeBoundaries(chunk).count(), size);
    }
}

// A run of letters and digits longer than a passage is cut where the
// passage is full, between two characters, never inside one.
TEST(TextChunkerSeparators, ARunLongerThanAPassageIsCutAtACharactersEdge) {
    const QString key = repeated(QStringLiteral("Qm9vZk0yXz"), 70);
    EXPECT_EQ(TextChunker::chunk(key, {QStringLiteral(".")}, 512, 0),
              (QStringList{key.left(512), key.mid(512)}));
    const QString accented = repeated(QStringLiteral("e\u0301"), 600);
    const QStringList chunks = TextChunker::chunk(accented, {QStringLiteral(".")}, 512, 0);
    EXPECT_EQ(chunks, (QStringList{repeated(QStringLiteral("e\u0301"), 512),
                                   repeated(QStringLiteral("e\u0301"), 88)}));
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

// --- word-aligned token windows --------------------------------------------

TEST(TextChunkerWordWindows, EdgesMoveInwardsToWords) {
    // 101 characters of five-letter words: windows of 10 tokens (40
    // characters) sharing 4 (16), so edges may move 4 characters.
    const QString text = repeated(QStringLiteral("abcde "), 17).chopped(1);
    const GraphemeBoundaries characters(text);
    const QStringList windows = TextChunker::wordWindows(text, characters, 10, 4, 4);
    EXPECT_EQ(windows.size(), TextChunker::chunk(text, characters, 10, 4, 4).size());
    for (const QString& window : windows) {
        EXPECT_FALSE(window.startsWith(u' ')) << window.toStdString();
        EXPECT_FALSE(window.endsWith(u' ')) << window.toStdString();
        for (const QString& word : window.split(u' '))
            EXPECT_EQ(word, QStringLiteral("abcde")) << window.toStdString();
        EXPECT_LE(window.size(), 40);
    }
    EXPECT_TRUE(windows.front().startsWith(QStringLiteral("abcde")));
    EXPECT_TRUE(text.endsWith(windows.back()));
}

// Windows of `length` characters starting at `starts`.
QStringList windowsAt(const QString& text, std::initializer_list<qsizetype> starts, qsizetype length) {
    QStringList windows;
    for (const qsizetype start : starts)
        windows.append(text.mid(start, length));
    return windows;
}

TEST(TextChunkerWordWindows, RunsWithoutSpacesAreCutWhereTheyMustOrBetweenCharacters) {
    // No boundary within reach: the windows' own edges. 100 characters need
    // four windows of at most 40 sharing 16: four of 37, spread evenly.
    const QString letters = repeated(QStringLiteral("x"), 100);
    const GraphemeBoundaries letterCharacters(letters);
    EXPECT_EQ(TextChunker::wordWindows(letters, letterCharacters, 10, 4, 4),
              windowsAt(letters, {0, 21, 42, 63}, 37));
    // Chinese is written without spaces; every character is a word of its
    // own. 120 characters: five windows of 37.
    const QString chinese = repeated(QStringLiteral("\u98CE\u7535\u573A"), 40);
    const GraphemeBoundaries chineseCharacters(chinese);
    EXPECT_EQ(TextChunker::wordWindows(chinese, chineseCharacters, 10, 4, 4),
              windowsAt(chinese, {0, 20, 41, 62, 83}, 37));
}

// A text a little longer than one window gives two windows of about half
// each, never a second one made almost wholly of the overlap.
TEST(TextChunkerWordWindows, TheTextIsSpreadEvenlyOverItsWindows) {
    const QString text = repeated(QStringLiteral("x"), 1846);
    const GraphemeBoundaries characters(text);
    // Windows of at most 460 tokens (1,840 characters) sharing 60 (240).
    EXPECT_EQ(TextChunker::wordWindows(text, characters, 460, 4, 60), windowsAt(text, {0, 803}, 1043));
    const QString longer = repeated(QStringLiteral("x"), 3419);
    EXPECT_EQ(TextChunker::wordWindows(longer, GraphemeBoundaries(longer), 460, 4, 60),
              windowsAt(longer, {0, 1589}, 1830));
    // A range of its own: the first window starts, the last ends it.
    EXPECT_EQ(TextChunker::evenWordWindows(text, characters, TextSpan{100, 1100}, 3, 40),
              (std::vector<TextSpan>{{100, 460}, {420, 780}, {740, 1100}}));
    // Nothing to spread: the range whole.
    EXPECT_EQ(TextChunker::evenWordWindows(text, characters, TextSpan{100, 130}, 3, 40),
              (std::vector<TextSpan>{{100, 130}}));
}

TEST(TextChunkerWordWindows, WindowsMeetAndNeverGrow) {
    std::mt19937 random(17);
    std::uniform_int_distribution<int> wordLength(1, 14);
    for (int round = 0; round < 300; ++round) {
        // Every letter a different one (Latin and IPA letters from U+0100),
        // so each window's place in the text is plain; now and then a
        // version number after a word, which a window would rather hold
        // whole, but never by growing past its size.
        QString text;
        char16_t letter = 0x0100;
        while (text.size() < 400) {
            for (int i = wordLength(random); i > 0; --i)
                text += QChar(letter++);
            if (letter % 3 == 0)
                text += QStringLiteral("v%1.%2").arg(letter).arg(round);
            text += (letter % 7 == 0) ? u'\n' : u' ';
        }
        const int size = 8 + round % 20;
        const int overlap = 1 + round % (size - 1);
        const GraphemeBoundaries characters(text);
        const QStringList windows = TextChunker::wordWindows(text, characters, size, 4, overlap);
        ASSERT_LE(windows.size(), TextChunker::chunk(text, characters, size, 4, overlap).size());
        qsizetype covered = 0;
        for (const QString& window : windows) {
            EXPECT_LE(window.size(), size * 4);
            const qsizetype start = text.indexOf(window);
            ASSERT_GE(start, 0);
            EXPECT_TRUE(start <= covered || text.mid(covered, start - covered).trimmed().isEmpty())
                << "a gap before " << window.toStdString();
            EXPECT_GT(start + window.size(), covered) << "a window repeats the one before";
            covered = std::max(covered, start + window.size());
        }
        EXPECT_TRUE(text.mid(covered).trimmed().isEmpty()) << "round " << round;
    }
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

// Two million units on one line: chunks of 100 words sharing 10. (How the
// time grows with the line's length is measured by the chunker benchmark.)
TEST(TextChunkerWords, OneLongLineIsCutIntoOverlappingWindows) {
    constexpr int kWords = 432'000;
    const QString text = repeated(QStringLiteral("word "), kWords);
    const QStringList chunks = TextChunker::chunk(text, 100, 10);
    ASSERT_EQ(chunks.size(), 1 + (kWords - 100 + 89) / 90);
    EXPECT_EQ(chunks.front(), repeated(QStringLiteral("word "), 100).chopped(1));
    EXPECT_EQ(chunks[1], chunks.front());
}

} // namespace
