#include "platform/fake/fake_url_opener.h"

namespace kavro {

bool FakeUrlOpener::open(const QUrl& url) {
    opened.append(url);
    if (succeeds && onOpen)
        onOpen(url);
    return succeeds;
}

} // namespace kavro
