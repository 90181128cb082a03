#pragma once

#include <QString>

#include <optional>

namespace verimant {

// Where the update server is and which account the tool uses there.
struct ServerSettings {
    QString host;
    quint16 port = 21;
    QString user;
    QString password;
    // Set when VERIMANT_UPDATE_SERVER held something unusable; the host is then empty, so every
    // connection fails instead of silently going to the built-in server.
    QString problem;

    // ftp://user@host:port: never the password, so it may go to logs and listings.
    QString displayText() const;
};

// The server the tool ships with.
ServerSettings builtInServerSettings();

// "ftp://user:password@host:port" (port optional, 21 by default; user and password may be
// percent-encoded). Empty optional and a reason in `problem` for anything else.
std::optional<ServerSettings> parseServerAddress(const QString& text, QString* problem = nullptr);

// The maker's public keys the tool trusts for the configuration's signature: comma-separated
// base64.
QString builtInTrustedKeysText();

// VERIMANT_UPDATE_SERVER when set, else the built-in settings.
ServerSettings updateServerSettings();

}  // namespace verimant
