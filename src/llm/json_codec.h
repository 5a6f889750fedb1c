#pragma once

// Strict reading and writing of the JSON records we exchange with model
// servers: JsonRecordReader and JsonRecordWriter work on a parsed QJsonObject,
// one record at a time. (The stored summary columns have a streaming reader
// and writer of their own: storage/json_stream_reader.h.)
//
// Reading: a required key must be present and not null; an optional key may be
// missing or null (then the field is absent); a value of the wrong JSON type
// fails the whole record, also in an optional field; unknown keys are ignored.
// Integers accept JSON numbers without a fractional part.
// Writing: absent optional fields are left out, never written as null.
//
//   CompletionResult CompletionResult::fromJson(const QJsonObject& object) {
//       const JsonRecordReader reader(object, QStringLiteral("CompletionResult"));
//       CompletionResult result;
//       result.content = reader.required<QString>(QStringLiteral("content"));
//       result.model = reader.optional<QString>(QStringLiteral("model"));
//       return result;
//   }
//   QJsonObject CompletionResult::toJson() const {
//       JsonRecordWriter writer(QStringLiteral("CompletionResult"));
//       writer.required(QStringLiteral("content"), content);
//       writer.optional(QStringLiteral("model"), model);
//       return writer.object();
//   }

#include "foundation/kavro_error.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <concepts>
#include <optional>

namespace kavro {

// A JSON text that is not a value of the expected record: malformed, a
// missing required key, or a value of the wrong type.
class JsonRecordDecodingError final : public Error {
public:
    using Error::Error;
    [[nodiscard]] QString domain() const override { return QStringLiteral("JsonDecodingError"); }
};

// A value that JSON cannot represent (a number that is not finite).
class JsonRecordEncodingError final : public Error {
public:
    using Error::Error;
    [[nodiscard]] QString domain() const override { return QStringLiteral("JsonEncodingError"); }
};

// A record read from and written to a JSON object.
template <typename T>
concept JsonRecord = requires(const T& value, const QJsonObject& object) {
    { T::fromJson(object) } -> std::same_as<T>;
    { value.toJson() } -> std::same_as<QJsonObject>;
};

namespace json_detail {

template <typename T>
struct Codec;

template <>
struct Codec<QString> {
    static QString read(const QJsonValue& value, const QString& path);
    static QJsonValue write(const QString& value) { return value; }
};

template <>
struct Codec<bool> {
    static bool read(const QJsonValue& value, const QString& path);
    static QJsonValue write(bool value) { return value; }
};

template <>
struct Codec<double> {
    static double read(const QJsonValue& value, const QString& path);
    static QJsonValue write(double value, const QString& path);
};

template <>
struct Codec<qint64> {
    static qint64 read(const QJsonValue& value, const QString& path);
    static QJsonValue write(qint64 value) { return value; }
};

template <typename Element>
struct Codec<QList<Element>> {
    static QList<Element> read(const QJsonValue& value, const QString& path);
    static QJsonValue write(const QList<Element>& values, const QString& path);
};

[[noreturn]] void typeMismatch(const QString& path, const char* expected);

// Defined in the class: clang does not match an out-of-line member definition
// to a partial specialisation constrained by a concept.
template <JsonRecord Record>
struct Codec<Record> {
    static Record read(const QJsonValue& value, const QString& path) {
        if (!value.isObject())
            typeMismatch(path, "an object");
        try {
            return Record::fromJson(value.toObject());
        } catch (const JsonRecordDecodingError& error) {
            throw JsonRecordDecodingError(path + QStringLiteral(": ") + error.message());
        }
    }
    static QJsonValue write(const Record& value, const QString&) { return value.toJson(); }
};

template <typename T>
QJsonValue write(const T& value, const QString& path) {
    if constexpr (requires { Codec<T>::write(value, path); })
        return Codec<T>::write(value, path);
    else
        return Codec<T>::write(value);
}

template <typename Element>
QList<Element> Codec<QList<Element>>::read(const QJsonValue& value, const QString& path) {
    if (!value.isArray())
        typeMismatch(path, "an array");
    const QJsonArray array = value.toArray();
    QList<Element> result;
    result.reserve(array.size());
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QString elementPath = path + QStringLiteral("[%1]").arg(i);
        if (array.at(i).isNull())
            typeMismatch(elementPath, "a value");
        result.append(Codec<Element>::read(array.at(i), elementPath));
    }
    return result;
}

template <typename Element>
QJsonValue Codec<QList<Element>>::write(const QList<Element>& values, const QString& path) {
    QJsonArray array;
    for (qsizetype i = 0; i < values.size(); ++i)
        array.append(json_detail::write(values.at(i), path + QStringLiteral("[%1]").arg(i)));
    return array;
}

} // namespace json_detail

class JsonRecordReader final {
public:
    JsonRecordReader(const QJsonObject& object, QString recordName)
        : m_object(object)
        , m_recordName(std::move(recordName)) {}

    template <typename T>
    [[nodiscard]] T required(const QString& key) const {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            throw JsonRecordDecodingError(m_recordName + QStringLiteral(": missing required key \"") + key +
                                          QStringLiteral("\""));
        return json_detail::Codec<T>::read(value, path(key));
    }

    template <typename T>
    [[nodiscard]] std::optional<T> optional(const QString& key) const {
        const QJsonValue value = m_object.value(key);
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        return json_detail::Codec<T>::read(value, path(key));
    }

private:
    [[nodiscard]] QString path(const QString& key) const { return m_recordName + u'.' + key; }

    const QJsonObject& m_object;
    QString m_recordName;
};

class JsonRecordWriter final {
public:
    explicit JsonRecordWriter(QString recordName)
        : m_recordName(std::move(recordName)) {}

    template <typename T>
    void required(const QString& key, const T& value) {
        m_object.insert(key, json_detail::write(value, m_recordName + u'.' + key));
    }

    template <typename T>
    void optional(const QString& key, const std::optional<T>& value) {
        if (value)
            required(key, *value);
    }

    [[nodiscard]] QJsonObject object() const { return m_object; }

private:
    QJsonObject m_object;
    QString m_recordName;
};

// A record that may also arrive as a JSON array.
template <typename T>
concept JsonArrayRecord = JsonRecord<T> && requires(const QJsonArray& array) {
    { T::fromJsonArray(array) } -> std::same_as<T>;
};

// Parses `bytes` as one JSON object (or, for a JsonArrayRecord, an object or
// an array) and reads it as `Record`; throws JsonRecordDecodingError.
template <JsonRecord Record>
Record decodeJson(const QByteArray& bytes);

// One JSON object, compact.
[[nodiscard]] QByteArray encodeJson(const QJsonObject& object);

namespace json_detail {
QJsonObject parseObject(const QByteArray& bytes);
// An object or an array.
QJsonValue parseObjectOrArray(const QByteArray& bytes);
} // namespace json_detail

template <JsonRecord Record>
Record decodeJson(const QByteArray& bytes) {
    if constexpr (JsonArrayRecord<Record>) {
        const QJsonValue value = json_detail::parseObjectOrArray(bytes);
        if (value.isArray())
            return Record::fromJsonArray(value.toArray());
        return Record::fromJson(value.toObject());
    } else {
        return Record::fromJson(json_detail::parseObject(bytes));
    }
}

} // namespace kavro
