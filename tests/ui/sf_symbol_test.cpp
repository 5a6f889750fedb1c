#include "ui/symbols/sf_symbol.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kavro {
namespace {

// Every case as the compiler sees it: the enumerator and its spelling in code.
struct CatalogueCase {
    SFSymbolName name;
    const char* caseName;
};

constexpr CatalogueCase kCatalogue[] = {
#define KAVRO_SF_SYMBOL(caseName, symbolName) {SFSymbolName::caseName, #caseName},
#include "ui/symbols/sf_symbol_cases.inc"
#undef KAVRO_SF_SYMBOL
};

// The two catalogue names that are C++ keywords; their cases end in "_".
const QSet<QString> kKeywordNames{QStringLiteral("case"), QStringLiteral("return")};

QString caseNameFor(const QString& symbolName) {
    QString name = symbolName;
    name.replace(QLatin1Char('.'), QLatin1Char('_'));
    if (!name.isEmpty() && name.front().isDigit())
        name.prepend(QStringLiteral("num_"));
    return name;
}

QString symbolNameFor(QString caseName) {
    if (caseName.endsWith(QLatin1Char('_')))
        caseName.chop(1);
    if (caseName.size() > 4 && caseName.startsWith(QStringLiteral("num_")) && caseName.at(4).isDigit())
        caseName.remove(0, 4);
    return caseName.replace(QLatin1Char('_'), QLatin1Char('.'));
}

QString rawValueOf(SFSymbolName name) {
    return SFSymbol(name).rawValue();
}

QStringList listedNames() {
    QFile file(QStringLiteral(KAVRO_SF_SYMBOLS_LIST));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList names;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QString name = QString::fromUtf8(line).trimmed();
        if (!name.isEmpty() && !name.startsWith(QLatin1Char('#')))
            names.append(name);
    }
    return names;
}

TEST(SFSymbolCatalogue, MatchesItsSourceListInOrder) {
    const QStringList names = listedNames();
    ASSERT_EQ(names.size(), 5169);
    ASSERT_EQ(kSFSymbolCount, 5169u);
    ASSERT_EQ(std::size(kCatalogue), kSFSymbolCount);
    for (std::size_t i = 0; i < kSFSymbolCount; ++i) {
        EXPECT_EQ(static_cast<std::size_t>(kCatalogue[i].name), i) << kCatalogue[i].caseName;
        EXPECT_EQ(rawValueOf(kCatalogue[i].name), names.at(static_cast<qsizetype>(i)))
            << kCatalogue[i].caseName;
    }
}

TEST(SFSymbolCatalogue, EveryCaseNameFollowsFromItsSymbolNameAndBack) {
    QStringList suffixed;
    for (const CatalogueCase& entry : kCatalogue) {
        const QString caseName = QString::fromLatin1(entry.caseName);
        const QString rawValue = rawValueOf(entry.name);
        QString expected = caseNameFor(rawValue);
        if (kKeywordNames.contains(expected)) {
            expected += QLatin1Char('_');
            suffixed.append(caseName);
        }
        EXPECT_EQ(caseName, expected) << rawValue.toStdString();
        EXPECT_EQ(symbolNameFor(caseName), rawValue) << entry.caseName;
    }
    EXPECT_EQ(suffixed, (QStringList{QStringLiteral("case_"), QStringLiteral("return_")}));
}

TEST(SFSymbolCatalogue, NamesAreWellFormedDistinctAndOneToOne) {
    const QRegularExpression wellFormed(QStringLiteral("^[a-z0-9]+(\\.[a-z0-9]+)*$"));
    QSet<QString> rawValues;
    QSet<QString> caseNames;
    qsizetype shortest = 1000;
    qsizetype longest = 0;
    int startingWithDigit = 0;
    for (const CatalogueCase& entry : kCatalogue) {
        const QString rawValue = rawValueOf(entry.name);
        const QString caseName = QString::fromLatin1(entry.caseName);
        EXPECT_TRUE(wellFormed.match(rawValue).hasMatch()) << rawValue.toStdString();
        rawValues.insert(rawValue);
        caseNames.insert(caseName);
        shortest = std::min(shortest, rawValue.size());
        longest = std::max(longest, rawValue.size());
        const bool digitFirst = rawValue.front().isDigit();
        startingWithDigit += digitFirst ? 1 : 0;
        EXPECT_EQ(caseName.startsWith(QStringLiteral("num_")), digitFirst) << entry.caseName;
    }
    EXPECT_EQ(rawValues.size(), 5169);
    EXPECT_EQ(caseNames.size(), 5169);
    EXPECT_EQ(startingWithDigit, 287);
    EXPECT_EQ(shortest, 1);
    EXPECT_EQ(longest, 94);
}

TEST(SFSymbolCatalogue, CasesNameTheirSymbols) {
    const struct {
        SFSymbol symbol;
        const char* rawValue;
    } cases[] = {
        {SFSymbol::square_and_arrow_up, "square.and.arrow.up"},
        {SFSymbol::chineseyuanrenminbisign_square_fill, "chineseyuanrenminbisign.square.fill"},
        {SFSymbol::num_4k_tv, "4k.tv"},
        {SFSymbol::num_00_circle, "00.circle"},
        {SFSymbol::num_1_lane, "1.lane"},
        {SFSymbol::gobackward_90, "gobackward.90"},
        {SFSymbol::number_circle, "number.circle"},
        {SFSymbol::number_square_fill, "number.square.fill"},
        {SFSymbol::k, "k"},
        {SFSymbol::case_, "case"},
        {SFSymbol::repeat, "repeat"},
        {SFSymbol::return_, "return"},
        {SFSymbol::swift, "swift"},
        {SFSymbol::
             figure_seated_side_windshield_front_and_heat_waves_air_distribution_upper_and_middle_and_lower,
         "figure.seated.side.windshield.front.and.heat.waves.air.distribution.upper.and.middle.and.lower"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.symbol.rawValue(), QLatin1String(c.rawValue));
    EXPECT_EQ(static_cast<std::size_t>(SFSymbolName::square_and_arrow_up), 0u);
    EXPECT_EQ(static_cast<std::size_t>(SFSymbolName::chineseyuanrenminbisign_square_fill),
              kSFSymbolCount - 1);
    EXPECT_EQ(static_cast<std::size_t>(SFSymbolName::swift), 976u); // the 977th name
}

TEST(SFSymbolCatalogue, NamedRawValuesPointIntoTheTable) {
    // A named case carries no text: its raw value is the catalogue's constant, not a copy.
    const QString rawValue = SFSymbol(SFSymbol::xmark).rawValue();
    EXPECT_EQ(rawValue.constData(), sfSymbolRawValue(SFSymbolName::xmark).data());
}

TEST(SFSymbolCustom, KeepsItsStringUnchanged) {
    const QString decomposed = QStringLiteral("cafe\u0301");
    const QString cases[] = {QString(), QStringLiteral("My.Image_2"), QStringLiteral("xmark"), decomposed};
    for (const QString& name : cases) {
        const SFSymbol symbol = SFSymbol::custom(name);
        EXPECT_TRUE(symbol.isCustom());
        EXPECT_FALSE(symbol.symbolName().has_value());
        EXPECT_EQ(symbol.rawValue(), name);
    }
    EXPECT_EQ(SFSymbol(SFSymbol::xmark).symbolName(), SFSymbolName::xmark);
}

TEST(SFSymbolEquality, FollowsCasesAndCanonicalEquivalence) {
    const QString composed = QStringLiteral("caf\u00e9");
    const QString decomposed = QStringLiteral("cafe\u0301");
    ASSERT_NE(composed, decomposed); // different code units
    const QString shared = QStringLiteral("logo");

    const struct {
        SFSymbol a;
        SFSymbol b;
        bool equal;
    } cases[] = {
        {SFSymbol::xmark, SFSymbol::xmark, true},
        {SFSymbol::xmark, SFSymbol::xmark_circle, false},
        {SFSymbol::custom(QStringLiteral("xmark")), SFSymbol::xmark, false},
        {SFSymbol::xmark, SFSymbol::custom(QStringLiteral("xmark")), false},
        {SFSymbol::custom(QStringLiteral("logo")), SFSymbol::custom(QStringLiteral("logo")), true},
        {SFSymbol::custom(shared), SFSymbol::custom(shared), true},
        {SFSymbol::custom(QStringLiteral("logo")), SFSymbol::custom(QStringLiteral("Logo")), false},
        {SFSymbol::custom(composed), SFSymbol::custom(decomposed), true},
        {SFSymbol::custom(decomposed), SFSymbol::custom(composed), true},
        // The angstrom sign decomposes to A with a ring, as does the letter Å.
        {SFSymbol::custom(QStringLiteral("\u212b")), SFSymbol::custom(QStringLiteral("\u00c5")), true},
        {SFSymbol::custom(QStringLiteral("cafe")), SFSymbol::custom(decomposed), false},
        {SFSymbol::custom(QString()), SFSymbol::custom(QString()), true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal)
            << c.a.rawValue().toStdString() << " vs " << c.b.rawValue().toStdString();
        EXPECT_EQ(c.a != c.b, !c.equal);
    }
}

} // namespace
} // namespace kavro
