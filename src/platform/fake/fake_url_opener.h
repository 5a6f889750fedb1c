#pragma once

// A UrlOpener for tests: records each address and hands it to `onOpen`, the
// way a browser would start loading it.

#include "platform/url_opener.h"

#include <QList>

#include <functional>

namespace kavro {

class FakeUrlOpener final : public UrlOpener {
public:
    [[nodiscard]] bool open(const QUrl& url) override;

    QList<QUrl> opened;
    bool succeeds = true;
    std::function<void(const QUrl&)> onOpen;
};

} // namespace kavro
