#include "update/server_settings.h"

#include "update/build_options.h"

#include <QUrl>

namespace verimant {

namespace {

constexpr char kServerVariable[] = "VERIMANT_UPDATE_SERVER";

}  // namespace

QString ServerSettings::schemeText() const {
    switch (scheme) {
        case ServerScheme::Ftp:
            return QStringLiteral("ftp");
        case ServerScheme::FtpTls:
            return QStringLiteral("ftpes");
        case ServerScheme::Https:
            return QStringLiteral("https");
    }
    return QString();
}

QString ServerSettings::displayText() const {
    if (host.isEmpty())
        return QStringLiteral("(no update server)");
    const QString account = user.isEmpty() ? QString() : user + QLatin1Char('@');
    const QString path = scheme == ServerScheme::Https ? basePath : QString();
    return QStringLiteral("%1://%2%3:%4%5").arg(schemeText(), account, host).arg(port).arg(path);
}

ServerSettings builtInServerSettings() {
    // Placeholder for the maker's server until its address and account are handed over; the
    // documentation address range guarantees nothing real is reached by accident.
    ServerSettings settings;
    settings.host = QStringLiteral("192.0.2.21");
    settings.port = 21;
    settings.user = QStringLiteral("verimant_service_update_acct01");
    settings.password = QStringLiteral("Vm3-service-Upd-2026");
    return settings;
}

QString builtInTrustedKeysText() {
    // The maker's build names its keys at configure time (VERIMANT_BUILT_IN_KEYS);
    // VERIMANT_TRUSTED_KEYS adds more for one run.
    return QString::fromLatin1(VERIMANT_BUILT_IN_KEYS_TEXT);
}

namespace {

std::optional<ServerScheme> schemeOf(const QUrl& url) {
    const QString scheme = url.scheme();
    if (scheme == QLatin1String("ftp")) {
        const QString query = url.query();
        if (query.isEmpty())
            return ServerScheme::Ftp;
        if (query == QLatin1String("tls=required"))
            return ServerScheme::FtpTls;
        return std::nullopt;
    }
    if (!url.query().isEmpty())
        return std::nullopt;
    if (scheme == QLatin1String("ftpes"))
        return ServerScheme::FtpTls;
    if (scheme == QLatin1String("https"))
        return ServerScheme::Https;
    return std::nullopt;
}

}  // namespace

std::optional<ServerSettings> parseServerAddress(const QString& text, QString* problem) {
    auto refuse = [problem](const QString& why) -> std::optional<ServerSettings> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const std::optional<ServerScheme> scheme = url.isValid() ? schemeOf(url) : std::nullopt;
    if (!scheme)
        return refuse(
            QStringLiteral("not of the form ftp://, ftpes:// or https://user:password@host:port"));
    if (url.host().isEmpty())
        return refuse(QStringLiteral("no host"));
    const bool https = *scheme == ServerScheme::Https;
    if (url.userName().isEmpty() && !https)
        return refuse(QStringLiteral("no user name"));
    QString path = url.path(QUrl::FullyEncoded);
    if (https && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    if (!https && !path.isEmpty() && path != QLatin1String("/"))
        return refuse(QStringLiteral("a folder cannot be given"));
    const int port = url.port(https ? 443 : 21);
    if (port < 1 || port > 65535)
        return refuse(QStringLiteral("bad port"));
    ServerSettings settings;
    settings.scheme = *scheme;
    settings.host = url.host();
    settings.port = static_cast<quint16>(port);
    settings.user = url.userName(QUrl::FullyDecoded);
    settings.password = url.password(QUrl::FullyDecoded);
    settings.basePath = path.isEmpty() ? QStringLiteral("/") : path;
    return settings;
}

ServerSettings updateServerSettings() {
    const QByteArray value = qgetenv(kServerVariable);
    if (value.isEmpty())
        return builtInServerSettings();
    QString why;
    if (auto parsed = parseServerAddress(QString::fromUtf8(value), &why))
        return *parsed;
    ServerSettings unusable;
    unusable.problem = QStringLiteral("%1 is not usable: %2").arg(kServerVariable, why);
    return unusable;
}

}  // namespace verimant
