#pragma once

// The desktop picture from the desktop's settings: GNOME (and the desktops
// that share its schema: Budgie, Cinnamon's fallback, Unity) keep it under
// "org.gnome.desktop.background picture-uri", read with the gsettings tool;
// the dark-style variant "picture-uri-dark" when the desktop prefers dark.
// None when gsettings is missing, the schema is unknown, or the picture is
// not a readable local file.

#include "platform/desktop_picture.h"

#include <QStringList>

namespace kavro::platform::linux_desktop {

class GsettingsDesktopPicture final : public DesktopPicture {
public:
    // `program`: the gsettings executable (tests give a stand-in).
    explicit GsettingsDesktopPicture(QString program = QStringLiteral("gsettings"));

    [[nodiscard]] QCoro::Task<std::optional<QString>> pictureFile() override;

    // The local file a gsettings value names ("'file:///a%20b.png'" → "/a b.png"); none otherwise.
    [[nodiscard]] static std::optional<QString> fileFromValue(const QString& value);

private:
    QString m_program;
};

} // namespace kavro::platform::linux_desktop
