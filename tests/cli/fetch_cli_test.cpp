// verimant-cli fetch as an operator runs it: against a real FTP server named by
// VERIMANT_UPDATE_SERVER, from the current folder.
#include "tests/cli/cli_process.h"
#include "tests/support/ftp_test_server.h"
#include "update/report_outbox.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdlib>

namespace verimant::test {
namespace {

class FetchCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(served.isValid() && work.isValid());
        QDir(served.path()).mkpath(QStringLiteral("fw"));
        QFile file(served.filePath(QStringLiteral("fw/kmt2_3_2.hex")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        content = QByteArray(200000, '\x5a') + "end";
        file.write(content);
        file.close();
        QString why;
        ASSERT_TRUE(ftp.start(&why)) << why;
        ftp.exportToEnvironment();
        QDir::setCurrent(work.path());
    }
    QByteArray fetched(const QString& name) const {
        QFile file(work.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir served;
    QTemporaryDir work;
    FtpTestServer ftp{served.path()};
    QByteArray content;
};

TEST_F(FetchCliTest, FetchesIntoTheCurrentFolderUnderItsOwnNameOrTheGivenOne) {
    CliResult result = runCli({"fetch", "fw\\kmt2_3_2.hex"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(fetched("kmt2_3_2.hex"), content);
    EXPECT_TRUE(result.out.contains(QStringLiteral("ftp://verimant@127.0.0.1:")));
    EXPECT_TRUE(result.out.contains(QStringLiteral("(200003 bytes)")));

    result = runCli({"fetch", "fw\\kmt2_3_2.hex", "copy.hex"});
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(fetched("copy.hex"), content);
    EXPECT_FALSE((result.out + result.err).contains(ftp.password()));
}

TEST_F(FetchCliTest, FailuresSayWhyAndLeaveNothingBehind) {
    const struct {
        QStringList arguments;
        int exitCode;
        const char* says;
    } cases[] = {
        {{"fetch", "fw\\missing.hex"}, 1, "Ошибка получения файла с сервера обновлений"},
        {{"fetch", "..\\..\\etc\\passwd"}, 2, "give LOCAL"},
        {{"fetch"}, 2, "fetch"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CliResult result = runCli(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.out << result.err;
        EXPECT_TRUE((result.out + result.err).contains(QString::fromUtf8(c.says)))
            << result.out << result.err;
    }
    setenv("VERIMANT_UPDATE_SERVER",
           QStringLiteral("ftp://verimant:wrong-one@127.0.0.1:%1").arg(ftp.port()).toUtf8(), 1);
    const CliResult refused = runCli({"fetch", "fw\\kmt2_3_2.hex"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.contains(QStringLiteral("Нет соединения с сервером обновлений")));
    EXPECT_FALSE((refused.out + refused.err).contains(QStringLiteral("wrong-one")));
    EXPECT_TRUE(QDir(work.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// What waits in the outbox is listed, sent oldest first by --send, and gone once the server took
// it; a server that refuses keeps it waiting and the command fails.
TEST_F(FetchCliTest, ReportsListsTheOutboxAndSendSendsItInOrder) {
    ReportOutbox outbox;
    for (const char* text : {"older report\n", "newer report\n"}) {
        const QString report = work.filePath(QStringLiteral("r.txt"));
        QFile file(report);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
        file.close();
        ASSERT_TRUE(outbox.keep(QStringLiteral("log4\\__no_number\\rep.txt"), report));
    }
    const QString onServer = served.filePath(QStringLiteral("log4/__no_number/rep.txt"));
    QDir().mkpath(onServer);  // a folder in the file's place: every append is refused
    CliResult result = runCli({"reports", "--send"});
    EXPECT_EQ(result.exitCode, 1) << result.err;
    // The server's own refusal, not only "see the log".
    EXPECT_TRUE(result.err.contains(
        QRegularExpression("^Error: the waiting reports were not all sent to ftp://\\S+: 5\\d\\d ",
                           QRegularExpression::MultilineOption)))
        << result.err;
    EXPECT_TRUE(result.out.contains(QStringLiteral("2 report(s) waiting"))) << result.out;

    ASSERT_TRUE(QDir(onServer).removeRecursively());
    result = runCli({"reports"});
    EXPECT_TRUE(result.out.contains(QStringLiteral("log4\\__no_number\\rep.txt  13 bytes")))
        << result.out;
    result = runCli({"reports", "--send"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(result.out.contains(QStringLiteral("0 report(s) waiting"))) << result.out;
    QFile sent(onServer);
    ASSERT_TRUE(sent.open(QIODevice::ReadOnly));
    EXPECT_EQ(sent.readAll(), QByteArray("older report\nnewer report\n"));
    EXPECT_FALSE(result.out.contains(QStringLiteral("Pa55"))) << result.out;
}

}  // namespace
}  // namespace verimant::test
