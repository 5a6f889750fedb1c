#include "storage/data_expressible_value.h"
#include "storage/sqlite_connection.h"
#include "storage/summary.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace kavro;

namespace {

using Floats = DataExpressible<QList<float>>;

TEST(ListEnvelope, WritesOneBase64StringPerElement) {
    EXPECT_EQ(Floats::encode({1.5F, 0.25F}), QByteArray(R"(["MS41","MC4yNQ=="])"));
    EXPECT_EQ(Floats::encode({}), QByteArray("[]"));
    EXPECT_TRUE(Floats::decode("[]").isEmpty());

    // Base64 may hold "/", which the JSON text escapes like any other.
    const QList<QString> texts = {QStringLiteral("?"
                                                 "?>"),
                                  QStringLiteral("say \"hi\"")};
    const QByteArray encoded = DataExpressible<QList<QString>>::encode(texts);
    EXPECT_EQ(encoded, QByteArray(R"(["Ij8\/PiI=","InNheSBcImhpXCIi"])"));
    EXPECT_EQ(DataExpressible<QList<QString>>::decode(encoded), texts);
}

TEST(ListEnvelope, FloatsSurviveExactlyAndNonFiniteOnesReadAsZero) {
    const QList<float> values = {3.14159F, -0.0F, 1e-20F, std::numeric_limits<float>::max(), 7.0F};
    const QList<float> back = Floats::decode(Floats::encode(values));
    ASSERT_EQ(back.size(), values.size());
    for (qsizetype i = 0; i < values.size(); ++i) {
        EXPECT_EQ(back[i], values[i]) << i;
        EXPECT_EQ(std::signbit(back[i]), std::signbit(values[i])) << i;
    }

    const QList<float> withNaN = {1.0F, std::numeric_limits<float>::quiet_NaN(), 2.0F,
                                  std::numeric_limits<float>::infinity()};
    const QByteArray encoded = Floats::encode(withNaN);
    EXPECT_EQ(encoded, QByteArray(R"(["MQ==","","Mg==",""])"));
    EXPECT_EQ(Floats::decode(encoded), (QList<float>{1.0F, 0.0F, 2.0F, 0.0F}));
}

struct DecodeCase {
    const char* name;
    QByteArray bytes;
    QList<float> expected;
};

void PrintTo(const DecodeCase& c, std::ostream* out) {
    *out << c.name;
}

class ListEnvelopeDecoding : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(ListEnvelopeDecoding, NeverFailsAndNeverDropsAnElement) {
    EXPECT_EQ(Floats::decode(GetParam().bytes), GetParam().expected) << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ListEnvelopeDecoding,
    ::testing::Values(DecodeCase{"empty", QByteArray(), {}}, DecodeCase{"not JSON", "\x89PNG garbage", {}},
                      DecodeCase{"an object", R"({"a":"MS41"})", {}},
                      DecodeCase{"an entry that is not a string", R"(["MS41",5])", {}},
                      DecodeCase{"an entry that is not Base64", R"(["MS41","@@@@"])", {}},
                      DecodeCase{"Base64 without its padding", R"(["MS41","MQ"])", {}},
                      DecodeCase{"an entry that is not a number", R"(["MS41","YWJj"])", {1.5F, 0.0F}},
                      DecodeCase{"an empty entry", R"(["","MS41"])", {0.0F, 1.5F}}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(ScalarValues, DecodeTheirOwnJsonTextOrGiveTheFallback) {
    EXPECT_EQ(DataExpressible<qint64>::encode(-12), QByteArray("-12"));
    EXPECT_EQ(DataExpressible<qint64>::decode("7"), 7);
    EXPECT_EQ(DataExpressible<qint64>::decode("1.5"), 0);
    EXPECT_EQ(DataExpressible<qint64>::decode("9223372036854775808"), 0);
    EXPECT_EQ(DataExpressible<qint64>::decode("\"7\""), 0);
    EXPECT_EQ(DataExpressible<double>::decode("2.5"), 2.5);
    EXPECT_EQ(DataExpressible<double>::decode("1e400"), 0.0);
    EXPECT_EQ(DataExpressible<double>::decode(""), 0.0);
    EXPECT_EQ(DataExpressible<float>::decode("1e39"), 0.0F);

    const QString quoted = QStringLiteral("a \"quoted\" word");
    EXPECT_EQ(DataExpressible<QString>::encode(quoted), QByteArray(R"("a \"quoted\" word")"));
    EXPECT_EQ(DataExpressible<QString>::decode(DataExpressible<QString>::encode(quoted)), quoted);
    EXPECT_EQ(DataExpressible<QString>::decode("5"), QString());
}

TEST(PieceValues, AreTheirJsonObjectsAndReadAsPlaceholdersWhenDamaged) {
    EXPECT_EQ(DataExpressible<SummaryContentPiece>::encode({QStringLiteral("h"), QStringLiteral("c/d")}),
              QByteArray(R"({"header":"h","content":"c\/d"})"));
    EXPECT_EQ(DataExpressible<SummarySourcePiece>::decode(R"({"content":"c","header":"h","location":4})"),
              (SummarySourcePiece{4, QStringLiteral("h"), QStringLiteral("c")}));

    const SummaryContentPiece nilContent{QStringLiteral("nil"), QStringLiteral("nil")};
    const SummarySourcePiece nilSource{0, QStringLiteral("nil"), QStringLiteral("nil")};
    EXPECT_EQ(DataExpressible<SummaryContentPiece>::decode("not json"), nilContent);
    EXPECT_EQ(DataExpressible<SummaryContentPiece>::decode(R"({"header":"only"})"), nilContent);
    EXPECT_EQ(DataExpressible<SummarySourcePiece>::decode("not json"), nilSource);

    // Inside a list, a damaged entry keeps its place.
    const QByteArray envelope = DataExpressible<QList<SummaryContentPiece>>::encode(
        {{QStringLiteral("A"), QStringLiteral("a")}, {QStringLiteral("B"), QStringLiteral("b")}});
    QByteArray damaged = envelope;
    damaged.replace(envelope.indexOf(",\"") + 2, 4, "YWJj"); // the second entry now says "abc..."
    const auto pieces = DataExpressible<QList<SummaryContentPiece>>::decode(damaged);
    ASSERT_EQ(pieces.size(), 2);
    EXPECT_EQ(pieces[0], (SummaryContentPiece{QStringLiteral("A"), QStringLiteral("a")}));
    EXPECT_EQ(pieces[1], nilContent);
}

TEST(ListColumns, AreBlobsAndOtherCellsHoldNoList) {
    SqliteConnection db(QString{});
    db.execute(R"(CREATE TABLE "t" ("v" BLOB))");
    auto insert = db.prepare(R"(INSERT INTO "t" VALUES (?))");
    insert.bindList(1, QList<qint64>{1, 2, 3});
    insert.run();
    db.execute(R"(INSERT INTO "t" VALUES ('[1,2,3]'), (NULL))");

    auto select = db.prepare(R"(SELECT "v", typeof("v") FROM "t" ORDER BY rowid)");
    ASSERT_TRUE(select.step());
    EXPECT_EQ(QString::fromUtf8(select.columnText(1)), "blob");
    EXPECT_EQ(select.listColumn<qint64>(0), (QList<qint64>{1, 2, 3}));
    for (const char* cell : {"text", "null"}) {
        ASSERT_TRUE(select.step());
        EXPECT_EQ(select.optionalListColumn<qint64>(0), std::nullopt) << cell;
        try {
            (void)select.listColumn<qint64>(0);
            ADD_FAILURE() << cell << " read as a list";
        } catch (const SQLiteError& error) {
            EXPECT_TRUE(error.message().contains(QStringLiteral("Unexpected null value for column \"v\"")))
                << error.message().toStdString();
        }
    }
}

} // namespace
