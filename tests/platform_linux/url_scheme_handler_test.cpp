// The "kavro:" scheme handler: the installed desktop entry when the desktop
// finds one, else an entry of our own and the user's default for the scheme.

#include "platform/linux/url_scheme_handler.h"

#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace kavro {
namespace {

struct MimeAppsCase {
    const char* name;
    const char* before;
    const char* after;
};

TEST(UrlSchemeHandler, MakesOurEntryTheSchemeDefaultAndKeepsEverythingElse) {
    const MimeAppsCase cases[] = {
        {"no file", "", "[Default Applications]\nx-scheme-handler/kavro=kavro-url-handler.desktop\n"},
        {"other group only", "[Added Associations]\ntext/plain=gedit.desktop\n",
         "[Added Associations]\ntext/plain=gedit.desktop\n\n[Default Applications]\n"
         "x-scheme-handler/kavro=kavro-url-handler.desktop\n"},
        {"defaults present",
         "[Default Applications]\ntext/html=firefox.desktop\n[Added Associations]\nimage/png=gimp.desktop\n",
         "[Default "
         "Applications]\nx-scheme-handler/kavro=kavro-url-handler.desktop\ntext/html=firefox.desktop\n"
         "[Added Associations]\nimage/png=gimp.desktop\n"},
        {"older handler replaced",
         "[Default Applications]\nx-scheme-handler/kavro=old.desktop\ntext/html=firefox.desktop\n",
         "[Default "
         "Applications]\nx-scheme-handler/kavro=kavro-url-handler.desktop\ntext/html=firefox.desktop\n"},
    };
    for (const MimeAppsCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(withSchemeDefault(QString::fromUtf8(c.before)).toStdString(), c.after);
    }
}

TEST(UrlSchemeHandler, ReadsTheSchemeDefaultOfTheDefaultsGroupOnly) {
    const MimeAppsCase cases[] = {
        {"none", "[Default Applications]\ntext/html=firefox.desktop\n", ""},
        {"single", "[Default Applications]\nx-scheme-handler/kavro=kavro-url-handler.desktop\n",
         "kavro-url-handler.desktop"},
        {"list: the first",
         "[Default Applications]\nx-scheme-handler/kavro=com.kavro.desktop;other.desktop;\n",
         "com.kavro.desktop"},
        {"another group", "[Added Associations]\nx-scheme-handler/kavro=kavro-url-handler.desktop\n", ""},
    };
    for (const MimeAppsCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(schemeDefault(QString::fromUtf8(c.before)).toStdString(), c.after);
    }
}

// A private home and a private system data folder (XDG_DATA_DIRS), where a
// test puts the desktop entry an installed Kavro ships.
class UrlSchemeHandlerRegistration : public test::TempHomeTest {
protected:
    void SetUp() override {
        test::TempHomeTest::SetUp();
        m_previousDataDirs = qgetenv("XDG_DATA_DIRS");
        ASSERT_TRUE(m_system.isValid());
        qputenv("XDG_DATA_DIRS", QFile::encodeName(m_system.path()));
    }
    void TearDown() override {
        qputenv("XDG_DATA_DIRS", m_previousDataDirs);
        test::TempHomeTest::TearDown();
    }

    static void write(const QString& path, const QByteArray& text) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    static QString read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    [[nodiscard]] QString systemEntry() const {
        return QDir(m_system.path()).filePath(QStringLiteral("applications/com.kavro.desktop"));
    }
    [[nodiscard]] QString userEntry() const {
        return QDir(homePath()).filePath(QStringLiteral(".local/share/applications/com.kavro.desktop"));
    }
    void installEntry() const {
        write(systemEntry(), "[Desktop Entry]\nType=Application\nName=Kavro\nExec=kavro %u\n"
                             "MimeType=x-scheme-handler/kavro;\n");
    }

private:
    QTemporaryDir m_system;
    QByteArray m_previousDataDirs;
};

TEST_F(UrlSchemeHandlerRegistration, ABuildRunInPlaceWritesItsOwnEntryForTheUser) {
    EXPECT_EQ(registerUrlSchemeHandler(QStringLiteral("/opt/Kavro Beta/kavro")), UrlSchemeHandler::ownEntry);
    // Twice: still one default line.
    EXPECT_EQ(registerUrlSchemeHandler(QStringLiteral("/opt/Kavro Beta/kavro")), UrlSchemeHandler::ownEntry);
    const UrlSchemeHandlerPaths paths = urlSchemeHandlerPaths();
    EXPECT_TRUE(paths.desktopEntry.startsWith(homePath()));
    const QString text = read(paths.desktopEntry);
    EXPECT_TRUE(text.contains(QStringLiteral("Exec=\"/opt/Kavro Beta/kavro\" %u\n"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("MimeType=x-scheme-handler/kavro;\n")));
    EXPECT_EQ(read(paths.mimeApps).count(QStringLiteral("x-scheme-handler/kavro=")), 1);
}

TEST_F(UrlSchemeHandlerRegistration, AnInstalledEntryIsUsedAndWhatAnEarlierRunInPlaceLeftGoes) {
    // An earlier run from a build folder made its own entry the default.
    registerUrlSchemeHandler(QStringLiteral("/home/me/kavro/build/src/app/kavro"));
    const UrlSchemeHandlerPaths paths = urlSchemeHandlerPaths();
    write(paths.mimeApps, "[Default Applications]\nx-scheme-handler/kavro=kavro-url-handler.desktop\n"
                          "text/html=firefox.desktop\n");
    installEntry();

    EXPECT_EQ(installedUrlSchemeEntry(), systemEntry());
    EXPECT_EQ(registerUrlSchemeHandler(QStringLiteral("/usr/bin/kavro")), UrlSchemeHandler::installedEntry);
    EXPECT_FALSE(QFile::exists(paths.desktopEntry));
    EXPECT_EQ(
        read(paths.mimeApps).toStdString(),
        "[Default Applications]\nx-scheme-handler/kavro=com.kavro.desktop\ntext/html=firefox.desktop\n");
}

TEST_F(UrlSchemeHandlerRegistration, AnInstalledEntryLeavesTheUsersOwnChoicesAlone) {
    installEntry();
    const UrlSchemeHandlerPaths paths = urlSchemeHandlerPaths();

    // No mimeapps.list: none is made.
    EXPECT_EQ(registerUrlSchemeHandler(QStringLiteral("/usr/bin/kavro")), UrlSchemeHandler::installedEntry);
    EXPECT_FALSE(QFile::exists(paths.mimeApps));

    const QByteArray chosen = "[Default Applications]\nx-scheme-handler/kavro=my-own-kavro.desktop\n";
    write(paths.mimeApps, chosen);
    EXPECT_EQ(registerUrlSchemeHandler(QStringLiteral("/usr/bin/kavro")), UrlSchemeHandler::installedEntry);
    EXPECT_EQ(read(paths.mimeApps).toUtf8(), chosen);
}

TEST_F(UrlSchemeHandlerRegistration, OnlyAnEntryThatAcceptsTheSchemeAndIsNotHiddenCounts) {
    struct EntryCase {
        const char* name;
        const char* systemText; // nullptr: no system entry
        const char* userText;   // nullptr: no user entry
        bool found;
    };
    const EntryCase cases[] = {
        {"none", nullptr, nullptr, false},
        {"system entry among other types", "[Desktop Entry]\nMimeType=text/plain;x-scheme-handler/kavro;\n",
         nullptr, true},
        {"scheme not accepted", "[Desktop Entry]\nMimeType=x-scheme-handler/kavrox;\n", nullptr, false},
        {"scheme in another group",
         "[Desktop Entry]\nName=Kavro\n[Desktop Action New]\nMimeType=x-scheme-handler/kavro;\n", nullptr,
         false},
        {"hidden by the user", "[Desktop Entry]\nMimeType=x-scheme-handler/kavro;\n",
         "[Desktop Entry]\nHidden=true\nMimeType=x-scheme-handler/kavro;\n", false},
        {"installed for the user only", nullptr, "[Desktop Entry]\nMimeType=x-scheme-handler/kavro;\n", true},
    };
    for (const EntryCase& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(systemEntry());
        QFile::remove(userEntry());
        if (c.systemText != nullptr)
            write(systemEntry(), c.systemText);
        if (c.userText != nullptr)
            write(userEntry(), c.userText);
        EXPECT_EQ(!installedUrlSchemeEntry().isEmpty(), c.found);
        const UrlSchemeHandler handler = registerUrlSchemeHandler(QStringLiteral("/usr/bin/kavro"));
        EXPECT_EQ(handler == UrlSchemeHandler::installedEntry, c.found);
        EXPECT_EQ(QFile::exists(urlSchemeHandlerPaths().desktopEntry), !c.found);
    }
}

} // namespace
} // namespace kavro
