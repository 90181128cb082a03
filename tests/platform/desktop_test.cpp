#include "platform/open_address.h"
#include "platform/temp_folder.h"

#include "tests/support/test_environment.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include <unistd.h>
#include <cstdlib>

namespace verimant {

// Outside the anonymous namespace: the meta-object code needs to reach it.
class AddressCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    // Whether the update server's address was in the environment the opener would inherit.
    QList<bool> secretVisible;
public slots:
    void open(const QUrl& url) {
        opened.append(url);
        secretVisible.append(qEnvironmentVariableIsSet("VERIMANT_UPDATE_SERVER"));
    }
};

namespace {

TEST(OpenAddress, HandsTheAddressToTheDesktopUnchanged) {
    AddressCatcher catcher;
    QDesktopServices::setUrlHandler("verimant-test", &catcher, "open");
    const QString address = "verimant-test://example.org/files/kmt2 setup.exe?v=3.0.1";
    EXPECT_TRUE(openAddress(address));
    ASSERT_EQ(catcher.opened.size(), 1);
    EXPECT_EQ(catcher.opened[0], QUrl(address));

    EXPECT_FALSE(openAddress(""));
    EXPECT_FALSE(openAddress("   "));
    EXPECT_EQ(catcher.opened.size(), 1);
    // The browser gets no password; the tool keeps its server.
    EXPECT_EQ(catcher.secretVisible, QList<bool>{false});
    EXPECT_EQ(qgetenv("VERIMANT_UPDATE_SERVER"), "ftp://nobody:none@127.0.0.1:1");
    QDesktopServices::unsetUrlHandler("verimant-test");

    // Without a graphical session nothing can take an address; that is a refusal, not a crash.
    EXPECT_FALSE(openAddress("https://example.org/"));
}

TEST(TempFolder, FollowsTmpdirAndNamesTheToolFolder) {
    // The runtime folder is the user's alone: no other user can take the name there first.
    const QString runtime = test::testRootDir() + "/runtime";
    EXPECT_EQ(toolTempFolder(), runtime + "/pelma");
    unsetenv("XDG_RUNTIME_DIR");

    const QString tmp = test::testRootDir() + "/tmp";
    EXPECT_EQ(systemTempPath(), tmp);
    // One folder per user: in a shared /tmp another user could otherwise plant files in it.
    EXPECT_EQ(toolTempFolder(), tmp + "/pelma-" + QString::number(::getuid()));

    // A temporary folder that does not exist gives no folder at all, never one at the root.
    setenv("TMPDIR", qPrintable(tmp + "/missing"), 1);
    EXPECT_TRUE(systemTempPath().isEmpty());
    EXPECT_TRUE(toolTempFolder().isEmpty());
    setenv("TMPDIR", qPrintable(tmp), 1);
    setenv("XDG_RUNTIME_DIR", qPrintable(runtime), 1);
}

}  // namespace
}  // namespace verimant

#include "desktop_test.moc"
