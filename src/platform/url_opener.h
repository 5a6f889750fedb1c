#pragma once

// Opens an address with the user's default handler (a web page in the default
// browser). The sign-in sends the user to the provider this way.

#include <QUrl>

namespace kavro {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False when no handler could be started for `url`.
    [[nodiscard]] virtual bool open(const QUrl& url) = 0;
};

} // namespace kavro
