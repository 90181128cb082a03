// The pure rules under the transport: the server address and its schemes, and the local names
// given to files the server names.
#include "update/local_name.h"
#include "update/server_settings.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace verimant {
namespace {

TEST(ServerAddress, AcceptsTheUrlFormAndNeverShowsThePassword) {
    const auto parsed = parseServerAddress(QStringLiteral("ftp://svc:p%40ss%3Aw@127.0.0.1:2121"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(parsed->port, 2121);
    EXPECT_EQ(parsed->user, QStringLiteral("svc"));
    EXPECT_EQ(parsed->password, QStringLiteral("p@ss:w"));
    EXPECT_EQ(parsed->displayText(), QStringLiteral("ftp://svc@127.0.0.1:2121"));
    EXPECT_EQ(parseServerAddress(QStringLiteral("ftp://svc:pw@updates.example"))->port, 21);

    const struct {
        const char* text;
        ServerScheme scheme;
        const char* shown;
    } schemes[] = {
        {"ftpes://svc:pw@127.0.0.1:2121", ServerScheme::FtpTls, "ftpes://svc@127.0.0.1:2121"},
        {"ftp://svc:pw@127.0.0.1:2121/?tls=required", ServerScheme::FtpTls,
         "ftpes://svc@127.0.0.1:2121"},
        {"https://127.0.0.1:8443/sets/demo", ServerScheme::Https,
         "https://127.0.0.1:8443/sets/demo/"},
        {"https://svc:pw@updates.example", ServerScheme::Https, "https://svc@updates.example:443/"},
    };
    for (const auto& c : schemes) {
        SCOPED_TRACE(c.text);
        const auto settings = parseServerAddress(QString::fromLatin1(c.text));
        ASSERT_TRUE(settings);
        EXPECT_EQ(settings->scheme, c.scheme);
        EXPECT_EQ(settings->displayText(), QString::fromLatin1(c.shown));
    }

    // Each refusal names its reason, and never a piece of the password.
    const std::pair<const char*, const char*> refused[] = {
        {"http://svc:pw@host:21", "unknown scheme 'http' (ftp, ftpes or https)"},
        {"svc:pw@host", "no scheme: it starts with ftp://, ftpes:// or https://"},
        {"ftp://host:21", "no user name"},
        {"ftpes://host:21", "no user name"},
        {"ftp://svc:pw@:21", "no host"},
        {"ftp://svc:p:w@", "no host"},
        {"ftp://svc:pw@host:99999", "bad port '99999' (1 to 65535)"},
        {"ftp://svc:pw@host:0", "bad port '0' (1 to 65535)"},
        {"ftp://svc:pw@host:", "bad port '' (1 to 65535)"},
        {"ftp://svc:p@w@host:2x", "bad port '2x' (1 to 65535)"},
        {"ftp://svc:pw@host/folder", "a folder cannot be given"},
        {"ftp://svc:pw@host/?tls=maybe", "the only query ftp:// takes is ?tls=required"},
        {"https://svc:pw@host/?q=1", "https:// takes no query"},
        {"ftp://svc:p w@host", "it holds a space, a tab or a line break"},
        {"ftp://svc:pw@host\n:21", "it holds a space, a tab or a line break"},
        {"ftp://svc:pw@ho\tst", "it holds a space, a tab or a line break"},
    };
    for (const auto& [bad, reason] : refused) {
        SCOPED_TRACE(bad);
        QString problem;
        EXPECT_FALSE(parseServerAddress(QString::fromLatin1(bad), &problem));
        EXPECT_EQ(problem, QString::fromLatin1(reason));
        EXPECT_FALSE(problem.contains(QStringLiteral("pw")));
    }
}

TEST(ServerAddress, EnvironmentReplacesTheBuiltInServerAndABadValueReachesNoServer) {
    unsetenv("VERIMANT_UPDATE_SERVER");
    EXPECT_EQ(updateServerSettings().host, builtInServerSettings().host);
    setenv("VERIMANT_UPDATE_SERVER", "ftp://a:b@127.0.0.1:2100", 1);
    EXPECT_EQ(updateServerSettings().port, 2100);
    setenv("VERIMANT_UPDATE_SERVER", "ftp://a:topsecret@", 1);
    const ServerSettings bad = updateServerSettings();
    EXPECT_TRUE(bad.host.isEmpty());
    EXPECT_TRUE(bad.problem.contains(QStringLiteral("VERIMANT_UPDATE_SERVER")));
    EXPECT_FALSE(bad.problem.contains(QStringLiteral("topsecret")));
    unsetenv("VERIMANT_UPDATE_SERVER");
}

TEST(LocalName, ServerNamesStayInsideTheFolder) {
    const QString folder = QStringLiteral("/tmp/pelma-1000");
    const struct {
        const char* name;
        const char* local;     // nullptr: refused
        const char* mirrored;  // in a folder laid out like the server; nullptr: refused
    } cases[] = {
        {"kmt2_3_2.hex", "/tmp/pelma-1000/kmt2_3_2.hex", "/tmp/pelma-1000/kmt2_3_2.hex"},
        {"fw\\3_2\\kmt2.hex", "/tmp/pelma-1000/kmt2.hex", "/tmp/pelma-1000/fw/3_2/kmt2.hex"},
        {"fw\\\\.\\kmt2.hex", "/tmp/pelma-1000/kmt2.hex", "/tmp/pelma-1000/fw/kmt2.hex"},
        {"fw/kmt2.hex", "/tmp/pelma-1000/kmt2.hex", "/tmp/pelma-1000/fw/kmt2.hex"},
        {"..kmt2..hex", "/tmp/pelma-1000/..kmt2..hex", "/tmp/pelma-1000/..kmt2..hex"},
        {"", nullptr, nullptr},
        {".", nullptr, nullptr},
        {"..", nullptr, nullptr},
        {"fw\\", nullptr, nullptr},
        {"..\\..\\home\\user\\.bashrc", nullptr, nullptr},
        {"fw/../../x", nullptr, nullptr},
        {"/etc/passwd", nullptr, nullptr},
        {"\\\\server\\share\\x", nullptr, nullptr},
        {"C:\\Windows\\x.dll", nullptr, nullptr},
        {"c:x.dll", nullptr, nullptr},
        {"kmt2\n.hex", nullptr, nullptr},
        {"kmt2\x01.hex", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString problem;
        const QString local = localPathForServerName(folder, QString::fromLatin1(c.name), &problem);
        if (c.local) {
            EXPECT_EQ(local, QString::fromLatin1(c.local));
        } else {
            EXPECT_TRUE(local.isEmpty());
            EXPECT_FALSE(problem.isEmpty());
        }
        EXPECT_EQ(folderPathForServerName(folder, QString::fromLatin1(c.name)),
                  c.mirrored ? QString::fromLatin1(c.mirrored) : QString());
    }
    EXPECT_TRUE(localPathForServerName(QString(), QStringLiteral("a.hex")).isEmpty());
}

}  // namespace
}  // namespace verimant
