#include "platform/url_opener.h"

namespace kavro {

QCoro::Task<bool> UrlOpener::openChecked(QUrl url) {
    co_return open(url);
}

} // namespace kavro
