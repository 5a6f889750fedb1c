#pragma once

// Opens addresses with the desktop's default handler (xdg-open's choice).
// open() goes through QDesktopServices, which only knows whether xdg-open
// started; openChecked() runs xdg-open itself and waits up to `settle` for
// its answer: a failure within it (no browser set, a broken one: xdg-open
// exits non-zero) is reported; one still running then has started a browser.
// A browser it starts is never a child of Kavro's: ending Kavro leaves it open.
//
//   DesktopUrlOpener opener;
//   if (!co_await opener.openChecked(address)) ...   // tell the user to open it by hand
//
// Main thread only.

#include "platform/url_opener.h"

#include <QString>

#include <chrono>

namespace kavro {

class DesktopUrlOpener final : public UrlOpener {
public:
    // `opener`: the program, looked up on PATH, that opens an address given as its argument.
    explicit DesktopUrlOpener(QString opener = QStringLiteral("xdg-open"),
                              std::chrono::milliseconds settle = std::chrono::seconds(3));

    [[nodiscard]] bool open(const QUrl& url) override;
    [[nodiscard]] QCoro::Task<bool> openChecked(QUrl url) override;

private:
    QString m_opener;
    std::chrono::milliseconds m_settle;
};

} // namespace kavro
