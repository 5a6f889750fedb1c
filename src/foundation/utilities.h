#pragma once

// Where Kavro keeps its files, and small helpers that belong to no subsystem.
//
// Folders are looked up (and, where documented, created) on every call; nothing
// is cached, so a folder the user removed comes back on the next call.
//
//   application support  <XDG data home>/com.kavro            created
//   chats                <support>/chats                       created
//   temporary            <temp>/com.kavro-<uid> (mode 0700)    created
//   meetings             <support>/meetings                    not created
//   transcripts          <support>/transcripts                 not created
//   link-preview cache   <support>/OpenGraphCache.json         not created
//   logs                 <support>/logs                        created
//   documents product    <Documents>/Kavro                     created

#include "foundation/kavro_error.h"

#include <QDateTime>
#include <QString>

class QFileDevice;

namespace kavro {

// The application-support folder could not be found for this user. Not a
// KavroError: users see it as 600 and its code.
enum class ASErrorCase { supportDirectoryDoesNotExist };
using ASError = CaseError<ASErrorCase>;

namespace Utilities {

// The identifier that names our folders; Linux has no bundle, so it is fixed.
inline constexpr char kBundleIdentifier[] = "com.kavro";
// The product word that names the Documents folder and the database file.
inline constexpr char kProductFolderName[] = "Kavro";

// Throws ASError when the platform has no data folder, FileSystemError when a
// folder cannot be created.
[[nodiscard]] QString applicationSupportDirectory();
[[nodiscard]] QString chatsDirectory();
[[nodiscard]] QString temporaryDirectory();
[[nodiscard]] QString meetingsDirectory();
[[nodiscard]] QString transcriptsDirectory();
[[nodiscard]] QString openGraphCacheURL();
[[nodiscard]] QString logsDirectory();
// <Documents>/Kavro, created; home of the summary database and the vector store.
[[nodiscard]] QString documentsProductDirectory();
// Where crash reports would be found: ~/Library/Logs/DiagnosticReports has no
// Linux twin, so this is the logs folder's "DiagnosticReports". Never fails, never created.
[[nodiscard]] QString diagnosticReportsDirectory();

// Application support + name (+ "." extension when given). Creates application support only.
[[nodiscard]] QString applicationSupportURL(const QString& name, const QString& extension = {});

// What Kavro keeps about the user (summaries, embeddings, chats, meetings,
// transcripts, logs) is for the user alone: the folders it creates for it
// are readable by the user only (0700), and the files written into them too
// (0600). Folders and files left by older versions are brought to that once
// at start (tightenPrivateFolder).

// Creates `path` with any missing parents; throws FileSystemError on failure.
// A folder it creates is the user's alone (0700); one that exists is left as it is.
void makeFolder(const QString& path);
// Makes an open file (a QSaveFile's too, before it is committed) the user's
// alone (0600), before anything private is written to it. False when it cannot.
bool restrictToOwner(QFileDevice& file);
// While one lives, every file the process creates is the user's alone
// (the umask is 077), whoever creates it: for files a library makes by
// itself with the umask's mode (QSettings' lock file). The umask belongs to
// the whole process, so keep the scope short; scopes on several threads
// follow one another.
class OwnerOnlyCreation final {
public:
    OwnerOnlyCreation();
    ~OwnerOnlyCreation();
    OwnerOnlyCreation(const OwnerOnlyCreation&) = delete;
    OwnerOnlyCreation& operator=(const OwnerOnlyCreation&) = delete;

private:
    unsigned m_previous;
};
// Under `root`, itself included: folders to 0700 and files to 0600, where
// they allow more; symbolic links are neither changed nor followed. Returns
// how many it changed; 0 for a root that does not exist. Never throws.
int tightenPrivateFolder(const QString& root);

// Replaces every "/", ":", "\", ".", "'" and blank with "-". A result longer
// than 120 bytes of UTF-8 is shortened and given a short hash of the input, so a
// long URL still makes a valid file name. Where distinct inputs must never
// share a name, use fileNameFor().
[[nodiscard]] QString sanitizedFileName(const QString& text);

// A safe file name derived from outside text: sanitised, at most 120 bytes of
// UTF-8, and never equal for two different inputs whose sanitised forms
// coincide (a short hash of the original is appended whenever the sanitised
// text differs from the input or had to be shortened).
[[nodiscard]] QString fileNameFor(const QString& text);

// The full name cut at its first blank (the whole name without a blank; empty stays empty).
[[nodiscard]] QString firstName(const QString& fullName);
// The account's full name (the GECOS field), or the login name when it has none.
[[nodiscard]] QString userFullName();
[[nodiscard]] QString userFirstName();

// The service keys' stored forms are scrambled with a fixed, self-inverse
// substitution of printable ASCII; other characters pass through.
[[nodiscard]] QString unscrambleKey(const QString& text);

} // namespace Utilities

// True when `date` falls on the same local calendar day as `now`.
[[nodiscard]] bool isToday(const QDateTime& date, const QDateTime& now = QDateTime::currentDateTime());

} // namespace kavro
