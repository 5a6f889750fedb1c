#pragma once

// The desktop picture (wallpaper) the user chose, as the desktop's own
// settings name it. The appearance manager averages its top-right corner.
//
// Thread contract: call from the main thread; the lookup may start a helper
// process and is awaited.

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace kavro {

class DesktopPicture {
public:
    virtual ~DesktopPicture() = default;
    // The picture's local file; none when the desktop names none (or no
    // desktop setting could be read).
    [[nodiscard]] virtual QCoro::Task<std::optional<QString>> pictureFile() = 0;
};

// Always the same answer: for tests and for desktops without the setting.
class FixedDesktopPicture final : public DesktopPicture {
public:
    explicit FixedDesktopPicture(std::optional<QString> file)
        : m_file(std::move(file)) {}
    [[nodiscard]] QCoro::Task<std::optional<QString>> pictureFile() override { co_return m_file; }

private:
    std::optional<QString> m_file;
};

} // namespace kavro
