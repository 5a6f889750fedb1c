#include "storage/json_stream_reader.h"
#include "storage/json_stream_writer.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using namespace kavro;

namespace {

// Reads any JSON value and writes it back compactly: what the reader understood.
void copyValue(JsonStreamReader& reader, JsonStreamWriter& writer) {
    switch (reader.peek()) {
    case JsonStreamReader::Kind::null:
        reader.readNull();
        writer.null();
        return;
    case JsonStreamReader::Kind::boolean:
        writer.value(reader.readBool());
        return;
    case JsonStreamReader::Kind::number:
        writer.value(reader.readDouble());
        return;
    case JsonStreamReader::Kind::string:
        writer.value(reader.readString());
        return;
    case JsonStreamReader::Kind::array:
        reader.beginArray();
        writer.beginArray();
        while (reader.hasNextElement())
            copyValue(reader, writer);
        writer.endArray();
        return;
    case JsonStreamReader::Kind::object: {
        reader.beginObject();
        writer.beginObject();
        std::string_view key;
        while (reader.nextKey(key)) {
            writer.key(key);
            copyValue(reader, writer);
        }
        writer.endObject();
        return;
    }
    }
}

// The compact copy of `json`, or "error:<kind>".
std::string roundTrip(const std::string& json) {
    try {
        JsonStreamReader reader(QByteArrayView(json.data(), static_cast<qsizetype>(json.size())));
        JsonStreamWriter writer;
        copyValue(reader, writer);
        reader.finish();
        return writer.take().toStdString();
    } catch (const JsonDecodingError& error) {
        return "error:" + std::to_string(static_cast<int>(error.kind()));
    }
}

const std::string kCorrupted = "error:0";

struct ReadCase {
    std::string input;
    std::string expected;
};

void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.input.substr(0, 40);
}

class JsonReading : public ::testing::TestWithParam<ReadCase> {};

TEST_P(JsonReading, ReadsValidTextAndRefusesEverythingElse) {
    EXPECT_EQ(roundTrip(GetParam().input), GetParam().expected) << GetParam().input;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonReading,
    ::testing::Values(
        // Valid text, written back compactly, keys in their order, "/" escaped.
        ReadCase{R"( { "b" : [ 1 , 2.5 , -3e2 , true , false , null ] , "a" : { } } )",
                 R"({"b":[1,2.5,-300,true,false,null],"a":{}})"},
        ReadCase{R"("\u00e9\ud83d\ude00\n\t\/\\\"")", "\"é😀\\n\\t\\/\\\\\\\"\""}, ReadCase{"[]", "[]"},
        ReadCase{"-0.5e-1", "-0.05"}, ReadCase{"\"caf\xC3\xA9\"", "\"café\""},
        // Malformed text.
        ReadCase{"", kCorrupted}, ReadCase{"[1,]", kCorrupted}, ReadCase{"[,1]", kCorrupted},
        ReadCase{"[01]", kCorrupted}, ReadCase{"[1.]", kCorrupted}, ReadCase{"[.5]", kCorrupted},
        ReadCase{"[-]", kCorrupted}, ReadCase{"[1e]", kCorrupted}, ReadCase{"{\"a\" 1}", kCorrupted},
        ReadCase{"{\"a\":1,}", kCorrupted}, ReadCase{"{1:2}", kCorrupted}, ReadCase{"\"abc", kCorrupted},
        ReadCase{"\"a\x01\"", kCorrupted}, ReadCase{R"("\ud800")", kCorrupted},
        ReadCase{R"("\udc00")", kCorrupted}, ReadCase{R"("\x")", kCorrupted},
        ReadCase{R"("\u12g4")", kCorrupted}, ReadCase{"[1] 2", kCorrupted}, ReadCase{"tru", kCorrupted},
        ReadCase{"nul", kCorrupted}, ReadCase{"[1 2]", kCorrupted}, ReadCase{"1e400", kCorrupted},
        ReadCase{std::string(600, '['), kCorrupted}));

TEST(JsonReading, NumbersReadAsTheTypeAskedFor) {
    const auto int64 = [](const char* text) {
        JsonStreamReader reader{QByteArrayView(text)};
        return reader.readInt64();
    };
    EXPECT_EQ(int64("2.0"), 2);
    EXPECT_EQ(int64("-9223372036854775808"), std::numeric_limits<qint64>::min());
    EXPECT_EQ(int64("1e3"), 1000);
    for (const char* doesNotFit : {"1.5", "9223372036854775808", "1e19", "-1e300"}) {
        try {
            (void)int64(doesNotFit);
            ADD_FAILURE() << doesNotFit << " read as an integer";
        } catch (const JsonDecodingError& error) {
            EXPECT_EQ(error.kind(), JsonDecodingError::Kind::dataCorrupted) << doesNotFit;
        }
    }

    JsonStreamReader floats{QByteArrayView("[1e39, 3.5]")};
    floats.beginArray();
    ASSERT_TRUE(floats.hasNextElement());
    EXPECT_THROW((void)floats.readFloat(), JsonDecodingError);
}

TEST(JsonReading, IntegersAreReadFromTheirDigitsExactly) {
    // Numbers that a double would round: each reads as written or not at all.
    const struct {
        const char* text;
        std::optional<qint64> value;
    } cases[] = {
        {"123456789012345678.0", 123456789012345678},
        {"9223372036854775807.0", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808.000", std::numeric_limits<qint64>::min()},
        {"92233720368547758.07e2", std::numeric_limits<qint64>::max()},
        {"9007199254740993", 9007199254740993},
        {"100e-2", 1},
        {"1.5e1", 15},
        {"-0.0", 0},
        {"0e999999999999999999", 0},
        {"0.000e-5", 0},
        {"1.0000000000000000001", std::nullopt},
        {"-9223372036854775809.0", std::nullopt},
        {"9223372036854775808.0", std::nullopt},
        {"12e-1", std::nullopt},
        {"1e-999999999999999999", std::nullopt},
        {"1e999999999999999999", std::nullopt},
        {"10000000000000000000", std::nullopt},
    };
    for (const auto& c : cases) {
        JsonStreamReader reader{QByteArrayView(c.text)};
        try {
            const qint64 value = reader.readInt64();
            EXPECT_EQ(std::optional<qint64>(value), c.value) << c.text;
        } catch (const JsonDecodingError& error) {
            EXPECT_EQ(c.value, std::nullopt) << c.text << " refused";
            EXPECT_EQ(error.kind(), JsonDecodingError::Kind::dataCorrupted) << c.text;
        }
    }
}

TEST(JsonReading, AValueOfAnotherKindIsATypeMismatch) {
    JsonStreamReader reader{QByteArrayView(R"({"themeColor":"blue"})")};
    reader.beginObject();
    std::string_view key;
    ASSERT_TRUE(reader.nextKey(key));
    EXPECT_EQ(key, "themeColor");
    try {
        (void)reader.readInt64();
        FAIL() << "text read as a number";
    } catch (const JsonDecodingError& error) {
        EXPECT_EQ(error.kind(), JsonDecodingError::Kind::typeMismatch);
        EXPECT_EQ(error.message(), "Expected to decode Int64 but found a string instead.");
    }
}

TEST(JsonWriting, EscapesLikeTheStoredColumnsAndRefusesNonFiniteNumbers) {
    JsonStreamWriter writer;
    writer.beginObject();
    writer.key("z");
    writer.value(QStringLiteral("a/b \"q\" \\ \x1f\n é"));
    writer.key("a");
    writer.beginArray();
    writer.value(qint64{-7});
    writer.value(0.1);
    writer.value(1.5F);
    writer.value(false);
    writer.null();
    writer.endArray();
    writer.endObject();
    EXPECT_EQ(writer.take().toStdString(), R"({"z":"a\/b \"q\" \\ \u001f\n é","a":[-7,0.1,1.5,false,null]})");

    JsonStreamWriter nan;
    nan.beginArray();
    nan.value(std::numeric_limits<double>::quiet_NaN());
    nan.endArray();
    EXPECT_TRUE(nan.failed());
    EXPECT_TRUE(nan.take().isEmpty());
}

} // namespace
