// The chat-history file of a summary, from any bytes found on disk:
// - a history that reads is written and read back as the same messages, and
//   writing those again gives the same bytes;
// - a file that reads is never replaced by an empty write; one that does not
//   read is moved aside whole, so nothing it held is lost; a write of the
//   messages read reads back as them, oldest first.
// The files live in a private HOME made for the run.

#include "fuzz_support.h"

#include "chat/chat.h"
#include "chat/chat_history_file.h"
#include "foundation/kavro_error.h"
#include "storage/storage_errors.h"

#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <memory>
#include <optional>

using namespace kavro;
using namespace kavro::fuzz;

namespace {

const QString kSummaryId = QStringLiteral("FUZZ-SUMMARY");

std::optional<QList<Chat>> decoded(const QByteArray& bytes) {
    try {
        return decodeChats(bytes);
    } catch (const ChatFileError&) {
        return std::nullopt;
    }
}

void checkRoundTrip(const QByteArray& bytes) {
    const std::optional<QList<Chat>> chats = decoded(bytes);
    if (!chats)
        return;
    const QByteArray written = encodeChats(*chats);
    const std::optional<QList<Chat>> again = decoded(written);
    fuzzCheck(again.has_value(), "a written history reads", written);
    fuzzCheck(*again == *chats, "a written history reads as the same messages", written);
    fuzzCheck(encodeChats(*again) == written, "a read history is written alike", written);
}

std::optional<QByteArray> contents(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void place(const QString& path, const QByteArray& bytes) {
    QFile::remove(path + QStringLiteral(".bak"));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        fuzzCheck(false, "the file can be placed", path);
}

void checkFile(const QByteArray& bytes) {
    const QString path = ChatHistoryFile::path(kSummaryId);
    place(path, bytes);
    std::optional<QList<Chat>> chats;
    try {
        chats = ChatHistoryFile::read(kSummaryId);
    } catch (const ChatFileError&) {
        fuzzCheck(!QFile::exists(path), "an unreadable history leaves its place", bytes);
        fuzzCheck(contents(path + QStringLiteral(".bak")) == bytes, "an unreadable history is kept whole",
                  bytes);
        ChatHistoryFile::write(kSummaryId, {});
        fuzzCheck(contents(path) == QByteArray("[]"), "an empty history is written where there is none",
                  bytes);
        return;
    }
    ChatHistoryFile::write(kSummaryId, {});
    fuzzCheck(contents(path) == bytes, "an empty write never replaces a history", bytes);

    ChatHistoryFile::write(kSummaryId, *chats);
    fuzzCheck(ChatHistoryFile::read(kSummaryId) == sortedByCreationDate(*chats),
              "a written history reads back, oldest first", bytes);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    quietLogs();
    // Lives as long as the process: every input writes below it.
    static const auto home = std::make_unique<QTemporaryDir>();
    if (!home->isValid())
        fuzzCheck(false, "a private home", home->errorString());
    qputenv("HOME", home->path().toUtf8());
    for (const char* name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"})
        qunsetenv(name);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const int kind = input.integer(0, 1);
    const QByteArray bytes = input.rest();
    if (kind == 0)
        checkRoundTrip(bytes);
    else
        checkFile(bytes);
    return 0;
}
