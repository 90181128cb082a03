#pragma once

#include <QProcess>
#include <QString>

#include <memory>

namespace verimant::test {

// A real FTP server for update-server tests and benchmarks: Debian's pyftpdlib, run by
// /usr/bin/python3 (only that interpreter can import it) on 127.0.0.1 on a free port. It serves
// `rootFolder` to one account with full write permission, and reads file names as CP1251, the
// text the tool sends.
class FtpTestServer {
public:
    explicit FtpTestServer(QString rootFolder, QString user = QStringLiteral("verimant"),
                           QString password = QStringLiteral("Pa55:w@rd/x"));
    ~FtpTestServer();
    FtpTestServer(const FtpTestServer&) = delete;
    FtpTestServer& operator=(const FtpTestServer&) = delete;

    // Starts the server and returns once it accepts connections; false with a reason otherwise.
    bool start(QString* error = nullptr);
    // Stops it; the port then refuses connections.
    void stop();
    bool isRunning() const;

    quint16 port() const { return port_; }
    const QString& rootFolder() const { return rootFolder_; }
    const QString& user() const { return user_; }
    const QString& password() const { return password_; }
    // ftp://user:password@127.0.0.1:port, user and password percent-encoded: the form
    // VERIMANT_UPDATE_SERVER takes.
    QString url() const;
    // Points VERIMANT_UPDATE_SERVER of this process, and of programs it starts, at this server.
    void exportToEnvironment() const;

private:
    QString rootFolder_;
    QString user_;
    QString password_;
    quint16 port_ = 0;
    std::unique_ptr<QProcess> process_;
};

}  // namespace verimant::test
