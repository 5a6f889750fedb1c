#pragma once

// How the summary views name and open a summary's source and date.
//
//   sourceLabel(QUrl("https://www.Example.com/a"))   // "www.Example.com"
//   sourceLabel(QUrl::fromLocalFile("/x/Report.pdf")) // "Report.pdf"
//   abbreviatedDate(summary.date(), QLocale())        // "Jan 5, 2024" in US English
//
// Opening is deliberately narrow, because a summary's address came from a web
// page or a file the user pointed at: web addresses (http and https) go to
// the browser; a local file opens in its default application only when it is
// a document of the kinds the app summarises (PDF, plain text), any other
// file is shown in the file manager instead (never launched); nothing else
// (other schemes, remote files, addresses without a host) is opened.
//
//   SourceOpener opener;                                   // the desktop's handlers
//   opener.open(summary.url());
//
// Threads: the GUI thread.

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QUrl>

#include <functional>

namespace kavro {

// The host exactly as the URL holds it (percent-encoded, case kept), or the
// last path component when there is no host.
[[nodiscard]] QString sourceLabel(const QUrl& url);

// The date alone in the locale's abbreviated style (month abbreviation, day,
// year), in local time.
[[nodiscard]] QString abbreviatedDate(const QDateTime& date, const QLocale& locale = QLocale());

enum class SourceOpenAction {
    openInBrowser,  // an http or https address
    openDocument,   // a local PDF or plain-text file, in its default application
    revealInFolder, // any other local file: its folder is shown
    refuse,         // nothing is opened
};

[[nodiscard]] SourceOpenAction sourceOpenAction(const QUrl& url);

class SourceOpener final {
public:
    // Hands a URL to the desktop; QDesktopServices::openUrl by default.
    using OpenUrl = std::function<bool(const QUrl&)>;

    explicit SourceOpener(OpenUrl openUrl = {});

    // Opens `url` as sourceOpenAction() decides; returns the action taken. The
    // desktop's answer is not examined.
    SourceOpenAction open(const QUrl& url) const;

private:
    OpenUrl m_openUrl;
};

} // namespace kavro
