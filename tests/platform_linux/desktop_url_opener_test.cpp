// Opening an address with the desktop's opener, and knowing when it failed:
// an opener that exits with an error at once (no browser set, a broken one)
// is reported, one that exits well or is still busy (a browser starting) is
// taken as opened. Stand-in openers on a PATH of their own record what they
// were given.

#include "platform/linux/desktop_url_opener.h"

#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kavro;
using namespace std::chrono_literals;

namespace {

TEST(DesktopUrlOpenerTest, OpenCheckedReportsAnOpenerThatFailsAtOnce) {
    QTemporaryDir bin;
    const QString record = bin.filePath(QStringLiteral("opened"));
    struct Case {
        const char* name;
        const char* script; // the opener's body; $1 is the address
        bool opened;
    };
    const Case cases[] = {
        {"no browser set", "exit 3", false},
        {"a broken browser", "exit 4", false},
        {"handed to a running browser", "exit 0", true},
        {"a browser starting", "sleep 5", true},
    };
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ':' + path);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(record);
        QFile opener(bin.filePath(QStringLiteral("fake-opener")));
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly | QIODevice::Truncate));
        opener.write("#!/bin/sh\nprintf '%s' \"$1\" > '" + record.toUtf8() + "'\n" + c.script + "\n");
        opener.close();
        ASSERT_TRUE(opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

        DesktopUrlOpener desktop(QStringLiteral("fake-opener"), 300ms);
        const QUrl address(QStringLiteral("https://kavro.example/sign-in?state=a%20b&x=1"));
        EXPECT_EQ(test::await(desktop.openChecked(address)), c.opened);
        QFile given(record);
        ASSERT_TRUE(given.open(QIODevice::ReadOnly));
        EXPECT_EQ(given.readAll(), address.toEncoded()) << "the address reaches the opener whole";
    }
    qputenv("PATH", path);
}

} // namespace
