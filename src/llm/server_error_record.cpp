#include "llm/server_error_record.h"

#include "llm/llm_texts.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <iterator>

namespace kavro {

namespace {

std::optional<int> codeOf(const QJsonValue& value) {
    if (value.isDouble())
        return value.toInt();
    // Some servers send the HTTP status as text; others a symbolic code that is no number.
    bool isNumber = false;
    const int code = value.toString().toInt(&isNumber);
    return isNumber ? std::optional<int>(code) : std::nullopt;
}

std::optional<ServerErrorRecord> fromObject(const QJsonObject& object) {
    const QString message = object.value(QStringLiteral("message")).toString();
    if (message.isEmpty())
        return std::nullopt;
    return ServerErrorRecord{codeOf(object.value(QStringLiteral("code"))), message,
                             object.value(QStringLiteral("type")).toString()};
}

} // namespace

std::optional<ServerErrorRecord> ServerErrorRecord::read(const QByteArray& json) {
    const QJsonObject object = QJsonDocument::fromJson(json).object();
    const QJsonValue error = object.value(QStringLiteral("error"));
    if (error.isObject())
        return fromObject(error.toObject());
    if (error.isString() && !error.toString().isEmpty())
        return ServerErrorRecord{std::nullopt, error.toString(), QString()};
    // A bare record: an error, not a result that happens to say "message".
    if (object.contains(QStringLiteral("code")) && !object.contains(QStringLiteral("choices")) &&
        !object.contains(QStringLiteral("content")))
        return fromObject(object);
    return std::nullopt;
}

bool ServerErrorRecord::refusesAsTooLong(int status, const QString& message) {
    constexpr int kPayloadTooLarge = 413;
    return status == kPayloadTooLarge || saysInputTooLong(message);
}

bool ServerErrorRecord::saysInputTooLong(const QString& message) {
    return std::any_of(std::begin(LLMTexts::kTooLongWordings), std::end(LLMTexts::kTooLongWordings),
                       [&message](const LLMTexts::TooLongWording& wording) {
                           const QLatin1String words(wording.words);
                           return wording.anywhere ? message.contains(words, Qt::CaseInsensitive)
                                                   : message.startsWith(words);
                       });
}

} // namespace kavro
