#pragma once

// Opens addresses with the desktop's default handler (xdg-open's choice)
// through QDesktopServices. Main thread only.

#include "platform/url_opener.h"

namespace kavro {

class DesktopUrlOpener final : public UrlOpener {
public:
    [[nodiscard]] bool open(const QUrl& url) override;
};

} // namespace kavro
