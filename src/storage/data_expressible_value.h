#pragma once

// Values that turn themselves into bytes and back, so a whole list of them can
// be stored as one SQLite column value.
//
// A type adopts DataExpressibleValue by specialising DataExpressible<T> with
//   static QByteArray encode(const T&);   // never fails: empty bytes on failure
//   static T decode(QByteArrayView);      // never fails: a fixed fallback on failure
// Integers, floats, doubles and texts adopt it as their bare JSON text; a list
// of adopting values is the list envelope: a JSON array holding the standard
// Base64 form of each element's bytes, in order. So the floats 1.5 and 0.25 are
// stored as ["MS41","MC4yNQ=="] and an empty list as [].
//
// Conversion never throws and never logs.

#include "storage/json_stream_reader.h"
#include "storage/json_stream_writer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <concepts>
#include <optional>

namespace kavro {

// How a value is written to and read from JSON. read() throws JsonDecodingError.
template <typename T>
struct JsonCodec;

template <typename T>
concept JsonCodable = requires(JsonStreamWriter& writer, JsonStreamReader& reader, const T& value) {
    JsonCodec<T>::write(writer, value);
    { JsonCodec<T>::read(reader) } -> std::same_as<T>;
};

template <>
struct JsonCodec<qint64> {
    static void write(JsonStreamWriter& writer, qint64 value) { writer.value(value); }
    static qint64 read(JsonStreamReader& reader) { return reader.readInt64(); }
};

template <>
struct JsonCodec<float> {
    static void write(JsonStreamWriter& writer, float value) { writer.value(value); }
    static float read(JsonStreamReader& reader) { return reader.readFloat(); }
};

template <>
struct JsonCodec<double> {
    static void write(JsonStreamWriter& writer, double value) { writer.value(value); }
    static double read(JsonStreamReader& reader) { return reader.readDouble(); }
};

template <>
struct JsonCodec<QString> {
    static void write(JsonStreamWriter& writer, const QString& value) { writer.value(value); }
    static QString read(JsonStreamReader& reader) { return reader.readString(); }
};

template <JsonCodable T>
struct JsonCodec<QList<T>> {
    static void write(JsonStreamWriter& writer, const QList<T>& list) {
        writer.beginArray();
        for (const T& element : list)
            JsonCodec<T>::write(writer, element);
        writer.endArray();
    }
    static QList<T> read(JsonStreamReader& reader) {
        QList<T> list;
        reader.beginArray();
        while (reader.hasNextElement())
            list.append(JsonCodec<T>::read(reader));
        return list;
    }
};

// The JSON text of a value, or empty bytes when it cannot be encoded (a NaN or an infinity).
template <JsonCodable T>
[[nodiscard]] QByteArray encodeJSONValue(const T& value) {
    JsonStreamWriter writer;
    JsonCodec<T>::write(writer, value);
    return writer.take();
}

// The value the whole text holds; throws JsonDecodingError.
template <JsonCodable T>
[[nodiscard]] T decodeJSON(QByteArrayView bytes) {
    JsonStreamReader reader(bytes);
    T value = JsonCodec<T>::read(reader);
    reader.finish();
    return value;
}

// The value the whole text holds, or `fallback` when it does not hold one.
template <JsonCodable T>
[[nodiscard]] T decodeJSONValue(QByteArrayView bytes, T fallback) {
    try {
        return decodeJSON<T>(bytes);
    } catch (const JsonDecodingError&) {
        return fallback;
    }
}

template <typename T>
struct DataExpressible;

template <typename T>
concept DataExpressibleValue = requires(const T& value, QByteArrayView bytes) {
    { DataExpressible<T>::encode(value) } -> std::same_as<QByteArray>;
    { DataExpressible<T>::decode(bytes) } -> std::same_as<T>;
};

// The adoption of JSON-codable types: their JSON text, and DataExpressible<T>::fallback() when it does not
// read.
template <JsonCodable T>
struct JsonDataExpressible {
    static QByteArray encode(const T& value) { return encodeJSONValue(value); }
    static T decode(QByteArrayView bytes) {
        return decodeJSONValue<T>(bytes, DataExpressible<T>::fallback());
    }
};

template <>
struct DataExpressible<qint64> : JsonDataExpressible<qint64> {
    static qint64 fallback() { return 0; }
};

template <>
struct DataExpressible<float> : JsonDataExpressible<float> {
    static float fallback() { return 0.0F; }
};

template <>
struct DataExpressible<double> : JsonDataExpressible<double> {
    static double fallback() { return 0.0; }
};

template <>
struct DataExpressible<QString> : JsonDataExpressible<QString> {
    static QString fallback() { return {}; }
};

namespace list_envelope {

// The JSON array of the Base64 forms of `entries`.
[[nodiscard]] QByteArray encode(const QList<QByteArray>& entries);
// The entries of an envelope; none unless the bytes are a JSON array of valid Base64 strings.
[[nodiscard]] std::optional<QList<QByteArray>> decode(QByteArrayView bytes);

} // namespace list_envelope

template <DataExpressibleValue T>
struct DataExpressible<QList<T>> {

    static QByteArray encode(const QList<T>& list) {
        QList<QByteArray> entries;
        entries.reserve(list.size());
        for (const T& element : list)
            entries.append(DataExpressible<T>::encode(element));
        return list_envelope::encode(entries);
    }

    // None when the bytes are no envelope at all; an entry that does not read
    // becomes the element's fallback, so no element is ever dropped.
    static std::optional<QList<T>> tryDecode(QByteArrayView bytes) {
        const auto entries = list_envelope::decode(bytes);
        if (!entries)
            return std::nullopt;
        QList<T> list;
        list.reserve(entries->size());
        for (const QByteArray& entry : *entries)
            list.append(DataExpressible<T>::decode(entry));
        return list;
    }

    static QList<T> decode(QByteArrayView bytes) { return tryDecode(bytes).value_or(QList<T>()); }
};

} // namespace kavro
