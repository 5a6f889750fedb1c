#pragma once

// One message of a conversation between the user and the assistant: a
// question the user typed, or a reply the language model wrote. Chatters keep
// a conversation as a list of these, oldest first.
//
//   const Chat question = Chat::question(QStringLiteral("What did they decide?"));
//   const QByteArray file = encodeChats({question});        // the chat-history form
//   const QList<Chat> read = decodeChats(file);              // throws ChatFileError
//
// The chat-history form is one compact JSON array of objects with exactly the
// members "id" (the UUID, upper-case, no braces), "isAI", "content" and
// "creationDate" (seconds since 2001-01-01 00:00:00 UTC, with fraction). The
// reader takes a lower-case UUID, ignores other members, and refuses the
// whole text when it is no array or any element lacks a member or holds a
// value of the wrong type. Dates keep millisecond precision.

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QUuid>

namespace kavro {

struct Chat {
    QUuid id;
    bool isAI = false;
    // A reply is stored trimmed of white space and line breaks at both ends.
    QString content;
    // A question: when it was sent; a reply: when its stream completed.
    QDateTime creationDate;

    // A question typed now, with a new identifier.
    [[nodiscard]] static Chat question(QString content);

    [[nodiscard]] QJsonObject toJson() const;
    // Throws ChatFileError::undecodableFile.
    [[nodiscard]] static Chat fromJson(const QJsonObject& object);

    // All four fields.
    friend bool operator==(const Chat&, const Chat&) = default;
};

// The chat-history form of `chats`, in list order.
[[nodiscard]] QByteArray encodeChats(const QList<Chat>& chats);
// The messages of a chat-history text, in file order; throws ChatFileError::undecodableFile.
[[nodiscard]] QList<Chat> decodeChats(const QByteArray& json);
// Oldest first; messages with equal dates keep their order.
[[nodiscard]] QList<Chat> sortedByCreationDate(QList<Chat> chats);

// The stored date form: seconds between 2001-01-01 00:00:00 UTC and `date`.
[[nodiscard]] double referenceSeconds(const QDateTime& date);
[[nodiscard]] QDateTime dateFromReferenceSeconds(double seconds);

} // namespace kavro

Q_DECLARE_METATYPE(kavro::Chat)
