#include "chat/chat.h"
#include "chat/chat_history_file.h"

#include "foundation/utilities.h"
#include "storage/storage_errors.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace kavro;
using namespace kavro::test;

namespace {

const QString kId = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");

QDateTime at(double secondsSince2001) {
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc())
        .addMSecs(qRound64(secondsSince2001 * 1000));
}

Chat message(const char* uuid, bool isAI, const char* content, double seconds) {
    return Chat{QUuid::fromString(QLatin1String(uuid)), isAI, QString::fromUtf8(content), at(seconds)};
}

void writeRaw(const QString& id, const QByteArray& bytes) {
    QFile file(QDir(Utilities::chatsDirectory()).filePath(id));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray readRaw(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ChatHistoryFileTest : public TempHomeTest {};

TEST(ChatRecord, StoredFormIsExact) {
    const Chat chat = message("6f9619ff-8b86-d011-b42d-00c04fc964ff", true, "Hi \"there\"", -1.25);
    EXPECT_EQ(
        encodeChats({chat}),
        QByteArray(
            R"([{"content":"Hi \"there\"","creationDate":-1.25,"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","isAI":true}])"));
    EXPECT_EQ(encodeChats({}), QByteArray("[]"));
    EXPECT_EQ(decodeChats(encodeChats({chat})), QList<Chat>{chat});
}

TEST_F(ChatHistoryFileTest, AQuestionAndAReplyReadBackEqual) {
    const QList<Chat> chats{Chat::question(QStringLiteral("What colour is it?")),
                            Chat{QUuid::createUuid(), true, QStringLiteral("Crimson."),
                                 QDateTime::currentDateTimeUtc().addSecs(2)}};
    ChatHistoryFile::write(kId, chats);
    EXPECT_EQ(ChatHistoryFile::read(kId), chats);
    EXPECT_EQ(ChatHistoryFile::path(kId), QDir(Utilities::chatsDirectory()).filePath(kId));
    EXPECT_EQ(QFileInfo(ChatHistoryFile::path(kId)).permissions(),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                  QFileDevice::WriteUser)
        << "a conversation is its user's alone";
}

TEST_F(ChatHistoryFileTest, ReadOldestFirstKeepingTheOrderOfEqualDates) {
    const Chat newest = message("00000000-0000-0000-0000-000000000003", true, "c", 30.5);
    const Chat tieFirst = message("00000000-0000-0000-0000-000000000001", false, "a", 10);
    const Chat tieSecond = message("00000000-0000-0000-0000-000000000002", true, "b", 10);
    writeRaw(kId, encodeChats({newest, tieFirst, tieSecond}));
    EXPECT_EQ(ChatHistoryFile::read(kId), (QList<Chat>{tieFirst, tieSecond, newest}));
}

TEST_F(ChatHistoryFileTest, AnEmptyConversationIsWrittenOnlyWhereNoneIs) {
    ChatHistoryFile::write(kId, {});
    EXPECT_EQ(readRaw(ChatHistoryFile::path(kId)), QByteArray("[]"));
    EXPECT_TRUE(ChatHistoryFile::read(kId).isEmpty());

    const QList<Chat> chats{message("00000000-0000-0000-0000-000000000001", false, "kept", 1)};
    ChatHistoryFile::write(kId, chats);
    ChatHistoryFile::write(kId, {});
    EXPECT_EQ(ChatHistoryFile::read(kId), chats);
}

TEST_F(ChatHistoryFileTest, ExtraMembersAndLowerCaseIdsRead) {
    writeRaw(
        kId,
        R"([{"id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","isAI":false,"content":"x","creationDate":2,"extra":[1]}])");
    EXPECT_EQ(ChatHistoryFile::read(kId),
              QList<Chat>{message("6F9619FF-8B86-D011-B42D-00C04FC964FF", false, "x", 2)});
}

// Any fault refuses the whole file, which is moved aside so no later save destroys it.
TEST_F(ChatHistoryFileTest, AnUndecodableFileIsRefusedWholeAndKeptAside) {
    const QByteArray good =
        R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","isAI":false,"content":"x","creationDate":2})";
    const QByteArray cases[] = {
        "[" + good + R"(,{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","isAI":false,"content":"y"}])",
        R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","isAI":"no","content":"x","creationDate":2}])",
        R"([{"id":"not-a-uuid","isAI":false,"content":"x","creationDate":2}])",
        R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","isAI":false,"content":7,"creationDate":2}])",
        R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","isAI":false,"content":"x","creationDate":"2"}])",
        R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","isAI":false,"content":"x","creationDate":1e300}])",
        "{" + good.mid(1),
        good,
        "[" + good,
        "[3]",
    };
    for (const QByteArray& bytes : cases) {
        writeRaw(kId, bytes);
        try {
            (void)ChatHistoryFile::read(kId);
            ADD_FAILURE() << "read " << bytes.constData();
        } catch (const ChatFileError& error) {
            EXPECT_EQ(error.errorCase(), ChatFileErrorCase::undecodableFile);
        }
        EXPECT_FALSE(QFileInfo::exists(ChatHistoryFile::path(kId)));
        EXPECT_EQ(readRaw(ChatHistoryFile::path(kId) + QStringLiteral(".bak")), bytes);
    }
}

TEST_F(ChatHistoryFileTest, MissingFilesAndUnnamableIdsFail) {
    EXPECT_THROW((void)ChatHistoryFile::read(kId), FileSystemError);
    for (const QString& id :
         {QStringLiteral("../escape"), QStringLiteral("a.json"), QString(), QStringLiteral("a b")}) {
        EXPECT_THROW((void)ChatHistoryFile::path(id), ChatFileError) << id.toStdString();
        EXPECT_THROW(ChatHistoryFile::write(id, {}), ChatFileError) << id.toStdString();
    }
}

} // namespace
