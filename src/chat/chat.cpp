#include "chat/chat.h"

#include "chat/chat_texts.h"
#include "storage/storage_errors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace kavro {

namespace {

namespace Texts = ChatTexts;

QString key(const char* literal) {
    return QString::fromLatin1(literal);
}

const QDateTime& referenceDate() {
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());
    return reference;
}

[[noreturn]] void refuse(const QString& why) {
    throw ChatFileError(ChatFileErrorCase::undecodableFile, why);
}

QJsonValue member(const QJsonObject& object, const char* name) {
    const QJsonValue value = object.value(key(name));
    if (value.isUndefined())
        refuse(QStringLiteral("a message lacks \"%1\"").arg(key(name)));
    return value;
}

} // namespace

Chat Chat::question(QString content) {
    return Chat{QUuid::createUuid(), false, std::move(content), QDateTime::currentDateTimeUtc()};
}

QJsonObject Chat::toJson() const {
    return QJsonObject{
        {key(Texts::kIdKey), id.toString(QUuid::WithoutBraces).toUpper()},
        {key(Texts::kIsAIKey), isAI},
        {key(Texts::kContentKey), content},
        {key(Texts::kCreationDateKey), referenceSeconds(creationDate)},
    };
}

Chat Chat::fromJson(const QJsonObject& object) {
    static const QRegularExpression uuidText(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    const QJsonValue id = member(object, Texts::kIdKey);
    const QJsonValue isAI = member(object, Texts::kIsAIKey);
    const QJsonValue content = member(object, Texts::kContentKey);
    const QJsonValue creationDate = member(object, Texts::kCreationDateKey);
    if (!id.isString() || !uuidText.match(id.toString()).hasMatch())
        refuse(QStringLiteral("a message's \"id\" is no UUID"));
    if (!isAI.isBool())
        refuse(QStringLiteral("a message's \"isAI\" is no Boolean"));
    if (!content.isString())
        refuse(QStringLiteral("a message's \"content\" is no string"));
    // Beyond some 30,000 years from 2001 no date is meant; such numbers would not convert.
    if (!creationDate.isDouble() || !(std::abs(creationDate.toDouble()) < 1e12))
        refuse(QStringLiteral("a message's \"creationDate\" is no number"));
    return Chat{QUuid::fromString(id.toString()), isAI.toBool(), content.toString(),
                dateFromReferenceSeconds(creationDate.toDouble())};
}

QByteArray encodeChats(const QList<Chat>& chats) {
    QJsonArray array;
    for (const Chat& chat : chats)
        array.append(chat.toJson());
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

QList<Chat> decodeChats(const QByteArray& json) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        refuse(error.errorString());
    if (!document.isArray())
        refuse(QStringLiteral("the history is no array"));
    QList<Chat> chats;
    const QJsonArray array = document.array();
    chats.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (!element.isObject())
            refuse(QStringLiteral("a message is no object"));
        chats.append(Chat::fromJson(element.toObject()));
    }
    return chats;
}

QList<Chat> sortedByCreationDate(QList<Chat> chats) {
    std::stable_sort(chats.begin(), chats.end(),
                     [](const Chat& a, const Chat& b) { return a.creationDate < b.creationDate; });
    return chats;
}

double referenceSeconds(const QDateTime& date) {
    return static_cast<double>(referenceDate().msecsTo(date)) / 1000.0;
}

QDateTime dateFromReferenceSeconds(double seconds) {
    return referenceDate().addMSecs(std::llround(seconds * 1000.0));
}

} // namespace kavro
