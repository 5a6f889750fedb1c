#pragma once

// Reading where the user is in a browser or PDF viewer without scripting it:
// the address of the active tab (or the open document) and whether the front
// window is private. On Linux the desktop backends read these from the
// application's accessibility tree (the address bar, the window's name).
//
// A reader stands in for the script that would answer the same question on a
// host with a scripting service, and answers in the same form, so that its
// callers treat both alike: a text or boolean result, or error information
// saying why nothing could be read.
//
// Threads: every member may be called from any thread. Reads ask another
// application and block the caller until it answers (or the backend gives up);
// keep them off the UI thread.

#include "platform/scripting_service.h"
#include "platform/workspace.h"

#include <QString>

namespace kavro::platform {

class PageReader {
public:
    virtual ~PageReader() = default;

    // Whether this reader reads the application with this identifier (the
    // identifiers of the workspace: "org.mozilla.firefox"). Local and quick.
    [[nodiscard]] virtual bool reads(const QString& bundleIdentifier) const = 0;

    // The page in the front window of `application`: a text result holding
    // the complete address with its scheme ("https://example.org/a", never
    // the shortened form an address bar may show); for a PDF viewer, the
    // open document as a file URL ("file:///home/user/a.pdf"). Error
    // information when there is no window or the address cannot be read.
    [[nodiscard]] virtual ScriptRunResult currentAddress(const RunningApplication& application) const = 0;

    // Whether the front window of `application` is private (incognito): a
    // boolean result, true for a private window. Error information when the
    // window cannot be read; callers then treat the application as unusable.
    [[nodiscard]] virtual ScriptRunResult isPrivateWindow(const RunningApplication& application) const = 0;

    // Whether the application shows web pages (a browser, not a PDF viewer):
    // a window of it that shows an address shows a web document with it.
    // Local and quick.
    [[nodiscard]] virtual bool showsWebPages(const QString& bundleIdentifier) const = 0;

    // What tells the page on show in the front window of `application` from
    // another page: its address as the application's own tree gives it (also
    // a shortened one), or the open document. Unlike currentAddress() it
    // asks nobody else and is quick enough for a check every few seconds.
    // Empty when the tree tells nothing.
    [[nodiscard]] virtual QString pageIdentity(const RunningApplication& application) const = 0;

    // Whether a window of an application this reader reads is private, told
    // by the window's name ("Shop - Chromium (Incognito)"). Local and quick:
    // a screen reader asks it of every window before reading any of its text.
    [[nodiscard]] virtual bool isPrivateWindowName(const QString& windowName) const = 0;
};

} // namespace kavro::platform
