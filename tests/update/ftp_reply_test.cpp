// The pure rules under the FTP client: reading replies, the passive port, the server address and
// the local names given to files the server names.
#include "update/ftp_reply.h"
#include "tests/fuzz/ftp_reply_fuzz_check.h"
#include "update/local_name.h"
#include "update/server_settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cstdlib>

namespace verimant {
namespace {

TEST(FtpReplyReader, ReadsUntilALineNeitherIndentedNorDashedAndKeepsTheLastAsText) {
    const struct {
        QList<QByteArray> lines;
        int code;
        int linesRead;
        const char* text;
    } cases[] = {
        {{"220 ready\r\n"}, 220, 1, "220 ready"},
        {{"220-Welcome\r\n", "220-more\r\n", "220 ready\r\n", "331 late\r\n"}, 220, 3, "220 ready"},
        {{"211-Features\r\n", " SIZE\r\n", "211 End\r\n"}, 211, 3, "211 End"},
        // A body line without a dash ends the reply early: the rule looks at each line alone.
        {{"220-Welcome\r\n", "Hello\r\n", "220 ready\r\n"}, 220, 2, "Hello"},
        {{"hello\n"}, 0, 1, "hello"},
        {{"12\n"}, 12, 1, "12"},
        {{"123456789012 x\n"}, 1234567890, 1, "123456789012 x"},
        {{"99999999999\n"}, std::numeric_limits<int>::max(), 1, "99999999999"},
        {{"550 \xcd\xe5\xf2\r\n"}, 550, 1, "550 Нет"},
    };
    for (const auto& c : cases) {
        FtpReplyReader reader;
        for (const QByteArray& line : c.lines) {
            if (reader.addLine(line))
                break;
        }
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(reader.complete());
        EXPECT_EQ(reader.reply().code, c.code);
        EXPECT_EQ(reader.lineCount(), c.linesRead);
        EXPECT_EQ(reader.reply().text, QString::fromUtf8(c.text));
    }
}

TEST(PassiveReply, PortComesFromTheFifthAndSixthFieldsOnly) {
    const struct {
        const char* reply;
        int port;  // -1: unusable
    } cases[] = {
        {"227 Entering Passive Mode (10,0,0,1,19,137)", 5001},
        {"227 Entering Passive Mode (127,0,0,1,255,255).", 65535},
        {"227 =1,2,3,4, 7 , 8 ", 7 * 256 + 8},
        {"227 (1,2,3,4,5,6,7)", 5 * 256 + 6},
        {"227 (1,2,3,4,256,1)", -1},
        {"227 (1,2,3,4,-1,1)", -1},
        {"227 (1,2,3,4,0,0)", -1},
        {"227 (1,2,3,4,x,1)", -1},
        {"227 (1,2,3,4,5)", -1},
        {"227 Entering Passive Mode", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        const auto port = passiveDataPort(QString::fromLatin1(c.reply));
        EXPECT_EQ(port ? int(*port) : -1, c.port);
    }
}

TEST(ServerAddress, AcceptsTheUrlFormAndNeverShowsThePassword) {
    const auto parsed = parseServerAddress(QStringLiteral("ftp://svc:p%40ss%3Aw@127.0.0.1:2121"));
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->host, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(parsed->port, 2121);
    EXPECT_EQ(parsed->user, QStringLiteral("svc"));
    EXPECT_EQ(parsed->password, QStringLiteral("p@ss:w"));
    EXPECT_EQ(parsed->displayText(), QStringLiteral("ftp://svc@127.0.0.1:2121"));
    EXPECT_EQ(parseServerAddress(QStringLiteral("ftp://svc:pw@updates.example"))->port, 21);

    for (const char* bad : {"http://svc:pw@host:21", "ftp://host:21", "ftp://svc:pw@:21",
                            "ftp://svc:pw@host:99999", "ftp://svc:pw@host/folder", "svc:pw@host"}) {
        SCOPED_TRACE(bad);
        QString problem;
        EXPECT_FALSE(parseServerAddress(QString::fromLatin1(bad), &problem));
        EXPECT_FALSE(problem.isEmpty());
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

// The fuzzer's corpus, replayed in every build so an input once found troublesome stays checked.
TEST(FtpReplyCorpus, EveryStoredInputKeepsTheRules) {
    const QDir corpus(QStringLiteral(VERIMANT_SOURCE_DIR "/tests/fuzz/corpus/ftp_reply"));
    const QStringList names = corpus.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(names.isEmpty());
    for (const QString& name : names) {
        QFile file(corpus.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(fuzz::checkFtpReplyInput(file.readAll()), std::string()) << name.toStdString();
    }
}

}  // namespace
}  // namespace verimant
