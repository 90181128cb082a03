#include "update/server_settings.h"

#include "update/build_options.h"

#include <QUrl>

namespace verimant {

namespace {

constexpr char kServerVariable[] = "VERIMANT_UPDATE_SERVER";

}  // namespace

QString ServerSettings::displayText() const {
    if (host.isEmpty())
        return QStringLiteral("(no update server)");
    return QStringLiteral("ftp://%1@%2:%3").arg(user, host).arg(port);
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

std::optional<ServerSettings> parseServerAddress(const QString& text, QString* problem) {
    auto refuse = [problem](const QString& why) -> std::optional<ServerSettings> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != QLatin1String("ftp"))
        return refuse(QStringLiteral("not of the form ftp://user:password@host:port"));
    if (url.host().isEmpty())
        return refuse(QStringLiteral("no host"));
    if (url.userName().isEmpty())
        return refuse(QStringLiteral("no user name"));
    if (!url.path().isEmpty() && url.path() != QLatin1String("/"))
        return refuse(QStringLiteral("a folder cannot be given"));
    const int port = url.port(21);
    if (port < 1 || port > 65535)
        return refuse(QStringLiteral("bad port"));
    ServerSettings settings;
    settings.host = url.host();
    settings.port = static_cast<quint16>(port);
    settings.user = url.userName(QUrl::FullyDecoded);
    settings.password = url.password(QUrl::FullyDecoded);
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
