// The stored summary columns' JSON: the reader against a copy written back,
// integers against the exact value of their digits, and the column values
// (lists in their envelope, pieces, whole summaries) through write and read.

#include "fuzz_support.h"

#include "storage/data_expressible_value.h"
#include "storage/json_stream_reader.h"
#include "storage/json_stream_writer.h"
#include "storage/summary.h"

#include <optional>

using namespace kavro;
using namespace kavro::fuzz;

namespace {

// Copies any value, checking each number read as an integer against its double.
void copyValue(JsonStreamReader& reader, JsonStreamWriter& writer) {
    switch (reader.peek()) {
    case JsonStreamReader::Kind::null:
        reader.readNull();
        writer.null();
        return;
    case JsonStreamReader::Kind::boolean:
        writer.value(reader.readBool());
        return;
    case JsonStreamReader::Kind::number: {
        std::optional<qint64> integer;
        JsonStreamReader probe = reader;
        try {
            integer = probe.readInt64();
        } catch (const JsonDecodingError&) {
        }
        const double value = reader.readDouble();
        // The digits are exactly this integer, so the nearest double to them
        // is the nearest double to it.
        if (integer)
            fuzzCheck(value == static_cast<double>(*integer), "an integer reads as its digits",
                      QByteArray::number(*integer) + " vs " + QByteArray::number(value, 'g', 17));
        writer.value(value);
        return;
    }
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

std::optional<QByteArray> copy(const QByteArray& json) {
    try {
        JsonStreamReader reader(json);
        JsonStreamWriter writer;
        copyValue(reader, writer);
        reader.finish();
        return writer.take();
    } catch (const JsonDecodingError&) {
        return std::nullopt;
    }
}

// A column value read from any bytes is written and read back unchanged.
template <typename T>
void checkColumnValue(const QByteArray& bytes, const char* name) {
    const T value = DataExpressible<T>::decode(bytes);
    const QByteArray written = DataExpressible<T>::encode(value);
    fuzzCheck(DataExpressible<T>::decode(written) == value, name, written);
    fuzzCheck(DataExpressible<T>::encode(DataExpressible<T>::decode(written)) == written, name, written);
}

// The JSON form rows are written in: what reads is written and read back unchanged.
template <typename T>
void checkJsonForm(const QByteArray& bytes, const char* name) {
    std::optional<T> value;
    try {
        value = decodeJSON<T>(bytes);
    } catch (const JsonDecodingError&) {
        return;
    }
    const QByteArray written = encodeJSONValue(*value);
    try {
        const T again = decodeJSON<T>(written);
        fuzzCheck(encodeJSONValue(again) == written, name, written);
    } catch (const JsonDecodingError&) {
        fuzzCheck(false, name, written);
    }
}

} // namespace

KAVRO_FUZZ_QUIET_INITIALIZER

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Check copies = [](const QByteArray& bytes) {
        if (const auto once = copy(bytes)) {
            const auto twice = copy(*once);
            fuzzCheck(twice.has_value(), "what was written reads", *once);
            fuzzCheck(*twice == *once, "a copy of the copy is the copy", *once);
        }
    };
    return checkOneOf(data, size,
                      {copies, copies,
                       [](const QByteArray& bytes) {
                           checkColumnValue<QList<float>>(bytes, "float list");
                           checkColumnValue<QList<double>>(bytes, "double list");
                       },
                       [](const QByteArray& bytes) {
                           checkColumnValue<QList<qint64>>(bytes, "integer list");
                           checkColumnValue<QList<QString>>(bytes, "text list");
                       },
                       [](const QByteArray& bytes) {
                           checkColumnValue<QList<SummaryContentPiece>>(bytes, "content pieces");
                           checkColumnValue<QList<SummarySourcePiece>>(bytes, "source pieces");
                       },
                       [](const QByteArray& bytes) {
                           checkJsonForm<QList<SummaryContentPiece>>(bytes, "content pieces as JSON");
                           checkJsonForm<QList<SummarySourcePiece>>(bytes, "source pieces as JSON");
                       },
                       [](const QByteArray& bytes) { checkJsonForm<Summary>(bytes, "summary as JSON"); },
                       [](const QByteArray& bytes) { checkJsonForm<Summary>(bytes, "summary as JSON"); }});
}
