#pragma once

#include <QString>

#include <optional>

namespace verimant {

// How the update server is reached.
enum class ServerScheme {
    Ftp,     // ftp://
    FtpTls,  // ftpes://, or ftp:// with tls=required: explicit TLS, certificate checked
    Https,   // https://: a read-only set on a web server
};

// Where the update server is and which account the tool uses there.
struct ServerSettings {
    ServerScheme scheme = ServerScheme::Ftp;
    QString host;
    quint16 port = 21;
    QString user;
    QString password;
    // The folder the set is published under (https only); "/" or "/path/".
    QString basePath = QStringLiteral("/");
    // Set when VERIMANT_UPDATE_SERVER held something unusable; the host is then empty, so every
    // connection fails instead of silently going to the built-in server.
    QString problem;

    // scheme://user@host:port/path: never the password, so it may go to logs and listings.
    QString displayText() const;
    QString schemeText() const;
    bool isFtp() const { return scheme != ServerScheme::Https; }
};

// The server the tool ships with.
ServerSettings builtInServerSettings();

// "ftp://user:password@host:port" (port optional, 21 by default; user and password may be
// percent-encoded), the same with "ftpes://" or a "?tls=required" query for FTP over TLS, or
// "https://[user:password@]host[:port][/folder/]" for a set on a web server. Empty optional and a
// reason in `problem` for anything else.
std::optional<ServerSettings> parseServerAddress(const QString& text, QString* problem = nullptr);

// The maker's public keys the tool trusts for the configuration's signature: comma-separated
// base64.
QString builtInTrustedKeysText();

// VERIMANT_UPDATE_SERVER when set, else the built-in settings.
ServerSettings updateServerSettings();

}  // namespace verimant
