#include "desktop_fixture.h"

#include "platform/linux/gsettings_desktop_picture.h"
#include "platform/linux/x11_window_compositing.h"

#include "support/test_support.h"

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace kavro::platform::linux_desktop {
namespace {

// A compositing manager announces itself by owning "_NET_WM_CM_S<screen>".
TEST(X11WindowCompositing, SeesACompositorComeAndGo) {
    KAVRO_REQUIRE_DESKTOP();
    X11WindowCompositing compositing;
    EXPECT_FALSE(compositing.isActive()) << "a bare X server composites nothing";
    QList<bool> changes;
    QObject::connect(&compositing, &WindowCompositing::activeChanged,
                     [&](bool active) { changes.append(active); });

    int screen = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &screen);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t owner = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, owner, screens.data->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.constData()),
        nullptr);
    ASSERT_NE(atom, nullptr);
    xcb_set_selection_owner(connection, owner, atom->atom, XCB_CURRENT_TIME);
    std::free(atom); // NOLINT: xcb replies are malloc'ed
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection),
                                        nullptr)); // NOLINT: a round trip
    EXPECT_TRUE(compositing.isActive());
    // Said without being asked: the panel changes its look while Kavro runs.
    test::waitUntil([&] { return changes == QList<bool>{true}; });

    xcb_disconnect(connection); // the selection goes with its owner, once the server has seen it leave
    test::waitUntil([&] { return !compositing.isActive(); });
    test::waitUntil([&] { return changes == (QList<bool>{true, false}); });
}

TEST(GsettingsDesktopPicture, ReadsTheFileAGsettingsValueNames) {
    QTemporaryDir folder;
    const QString path = folder.filePath("my picture.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png");
    file.close();
    const QString uri = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    ASSERT_TRUE(uri.contains("%20"));

    const std::pair<QString, std::optional<QString>> cases[] = {
        {"'" + uri + "'\n", path},
        {uri, path},
        {"'" + path + "'", path},
        {"''", std::nullopt},
        {"'file:///no/such/picture.png'", std::nullopt},
        {"'https://example.com/picture.png'", std::nullopt},
        {"'relative/picture.png'", std::nullopt},
        {"'" + QUrl::fromLocalFile(folder.path()).toString() + "'", std::nullopt}, // a folder
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(GsettingsDesktopPicture::fileFromValue(value), expected) << value.toStdString();
}

// A stand-in for gsettings that answers from a table, as the real tool prints.
TEST(GsettingsDesktopPicture, AsksTheDesktopSetting) {
    QTemporaryDir folder;
    const QString light = folder.filePath("light.jpg");
    const QString dark = folder.filePath("dark.jpg");
    for (const QString& path : {light, dark}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("jpg");
    }
    const auto tool = [&](const QString& scheme) {
        const QString script = folder.filePath("gsettings-" + scheme);
        QFile file(script);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            QStringLiteral("#!/bin/sh\n"
                           "case \"$2 $3\" in\n"
                           "  'org.gnome.desktop.interface color-scheme') echo \"'%1'\" ;;\n"
                           "  'org.gnome.desktop.background picture-uri') echo \"'%2'\" ;;\n"
                           "  'org.gnome.desktop.background picture-uri-dark') echo \"'%3'\" ;;\n"
                           "  *) echo \"No such schema\" >&2; exit 1 ;;\n"
                           "esac\n")
                .arg(scheme, QUrl::fromLocalFile(light).toString(), QUrl::fromLocalFile(dark).toString())
                .toUtf8());
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return script;
    };
    GsettingsDesktopPicture lightDesktop(tool("default"));
    EXPECT_EQ(test::await(lightDesktop.pictureFile()), light);
    GsettingsDesktopPicture darkDesktop(tool("prefer-dark"));
    EXPECT_EQ(test::await(darkDesktop.pictureFile()), dark);
    GsettingsDesktopPicture missing(folder.filePath("no-such-tool"));
    EXPECT_EQ(test::await(missing.pictureFile()), std::nullopt);
}

} // namespace
} // namespace kavro::platform::linux_desktop
