#pragma once

// The script texts the workspace monitor runs to read a browser's current
// address, the PDF viewer's open document, and whether a browser's front
// window is private. The texts are sent exactly as they stand: lines joined by
// one line feed, no line feed at the end.

#include "context/url_source.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace kavro::WorkspaceScripts {

// Safari's front document.
inline constexpr QStringView kSafariURL = u"tell application \"Safari\"\n"
                                          u"    set theURL to URL of the front document\n"
                                          u"end tell";

// The lines after the first of the tab-address script of the Chromium family.
inline constexpr QStringView kTabURLBody = u"\n"
                                           u"    set theURL to get the url of the active tab of window 1\n"
                                           u"end tell";

// The PDF viewer's front document through the system's UI scripting: its
// address when the file's name ends in ".pdf", otherwise an explanation.
inline constexpr QStringView kPreviewDocument =
    u"tell application \"System Events\"\n"
    u"    tell process \"Preview\"\n"
    u"        set thefile to value of attribute \"AXDocument\" of window 1\n"
    u"        if thefile ends with \".pdf\" then\n"
    u"            return thefile\n"
    u"        else\n"
    u"            -- Handle non-PDF files, maybe display an error message\n"
    u"            return \"Error: Current document is not a PDF.\"\n"
    u"        end if\n"
    u"    end tell\n"
    u"end tell";

// True when Safari's "Window" menu offers to move the tab to a new private
// window, which it does only in a private window. Brings Safari to the front.
inline constexpr QStringView kSafariPrivateWindow =
    u"tell application \"Safari\" to activate\n"
    u"\n"
    u"tell application \"System Events\"\n"
    u"    set theWindowMenu to menu \"Window\" of ¬\n"
    u"        menu bar 1 of ¬\n"
    u"        application process \"Safari\"\n"
    u"    \n"
    u"    return (menu item \"Move Tab to New Private Window\" of theWindowMenu) exists\n"
    u"end tell";

// The lines after the first of the incognito test of the Chromium family. A
// browser without windows answers nothing, which reads as not private.
inline constexpr QStringView kIncognitoBody = u"\n"
                                              u"    if (count of windows) > 0 then\n"
                                              u"        if mode of window 1 = \"incognito\" then\n"
                                              u"            return true\n"
                                              u"        else\n"
                                              u"            return false\n"
                                              u"        end if\n"
                                              u"    end if\n"
                                              u"end tell";

// "tell application "<name>"", the first line of the two scripts above.
[[nodiscard]] QString tellApplication(const QString& name);
[[nodiscard]] QString tabURL(const QString& name);
[[nodiscard]] QString incognito(const QString& name);

// The script that reads the current address of `source`; none for Firefox,
// whose address is read from its window's element tree.
[[nodiscard]] std::optional<QString> currentURL(URLSource source);
// The script that tests whether the front window of `source` is private; none
// for Firefox and for the PDF viewer, which is never private.
[[nodiscard]] std::optional<QString> privateWindow(URLSource source);

} // namespace kavro::WorkspaceScripts
