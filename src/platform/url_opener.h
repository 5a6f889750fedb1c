#pragma once

// Opens an address with the user's default handler (a web page in the default
// browser). The sign-in sends the user to the provider this way.

#include <QCoro/QCoroTask>

#include <QUrl>

namespace kavro {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // False when no handler could be started for `url`.
    [[nodiscard]] virtual bool open(const QUrl& url) = 0;
    // Opens `url` and answers once the desktop has said whether it could:
    // false also when the handler started failed at once (no browser set, a
    // broken one), which open() cannot know. Never throws. By default, open().
    [[nodiscard]] virtual QCoro::Task<bool> openChecked(QUrl url);
};

} // namespace kavro
