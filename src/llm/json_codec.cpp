#include "llm/json_codec.h"

#include "foundation/json_integer.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace kavro {

namespace json_detail {

void typeMismatch(const QString& path, const char* expected) {
    throw JsonRecordDecodingError(path + QStringLiteral(": expected ") + QString::fromLatin1(expected));
}

QString Codec<QString>::read(const QJsonValue& value, const QString& path) {
    if (!value.isString())
        typeMismatch(path, "a string");
    return value.toString();
}

bool Codec<bool>::read(const QJsonValue& value, const QString& path) {
    if (!value.isBool())
        typeMismatch(path, "a boolean");
    return value.toBool();
}

double Codec<double>::read(const QJsonValue& value, const QString& path) {
    if (!value.isDouble())
        typeMismatch(path, "a number");
    return value.toDouble();
}

QJsonValue Codec<double>::write(double value, const QString& path) {
    if (!std::isfinite(value))
        throw JsonRecordEncodingError(path +
                                      QStringLiteral(": a number that is not finite cannot be written"));
    return value;
}

qint64 Codec<qint64>::read(const QJsonValue& value, const QString& path) {
    const std::optional<qint64> integer = jsonInteger(value);
    if (!integer)
        typeMismatch(path, "an integer");
    return *integer;
}

namespace {

QJsonDocument parseDocument(const QByteArray& bytes) {
    QJsonParseError error{};
    QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw JsonRecordDecodingError(QStringLiteral("The data is not valid JSON: ") + error.errorString() +
                                      QStringLiteral(" at offset %1").arg(error.offset));
    return document;
}

} // namespace

QJsonObject parseObject(const QByteArray& bytes) {
    const QJsonDocument document = parseDocument(bytes);
    if (!document.isObject())
        throw JsonRecordDecodingError(QStringLiteral("The data is not a JSON object"));
    return document.object();
}

QJsonValue parseObjectOrArray(const QByteArray& bytes) {
    const QJsonDocument document = parseDocument(bytes);
    if (document.isArray())
        return document.array();
    if (!document.isObject())
        throw JsonRecordDecodingError(QStringLiteral("The data is neither a JSON object nor an array"));
    return document.object();
}

} // namespace json_detail

QByteArray encodeJson(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace kavro
