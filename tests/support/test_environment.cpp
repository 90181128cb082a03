#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdlib>
#include <memory>

namespace verimant::test {

namespace {
std::unique_ptr<QTemporaryDir>& rootHolder() {
    static std::unique_ptr<QTemporaryDir> root;
    return root;
}
}  // namespace

void prepareTestEnvironment() {
    auto& root = rootHolder();
    root = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/verimant-test-XXXXXX");
    const QString base = root->path();
    for (const char* sub : {"tmp", "config", "data", "cache", "runtime", "ports"}) {
        QDir(base).mkpath(sub);
    }
    QFile::setPermissions(base + "/runtime",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("TMPDIR", qPrintable(base + "/tmp"), 1);
    setenv("XDG_CONFIG_HOME", qPrintable(base + "/config"), 1);
    // What the tool remembers about signed sources stays with this test.
    setenv("XDG_DATA_HOME", qPrintable(base + "/data"), 1);
    setenv("XDG_CACHE_HOME", qPrintable(base + "/cache"), 1);
    setenv("XDG_RUNTIME_DIR", qPrintable(base + "/runtime"), 1);
    setenv("VERIMANT_PORTS_DIR", qPrintable(base + "/ports"), 1);
    // Never the built-in update server: a closed local port, until a test starts its own server.
    setenv("VERIMANT_UPDATE_SERVER", "ftp://nobody:none@127.0.0.1:1", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The demo set is signed by the published demo key; a machine's own policy stays out of it.
    QFile demoKey(QStringLiteral(VERIMANT_SOURCE_DIR "/examples/demo-signing-key.DEMO-ONLY.pub"));
    if (demoKey.open(QIODevice::ReadOnly)) {
        setenv("VERIMANT_TRUSTED_KEYS", demoKey.readAll().trimmed().constData(), 1);
    }
    setenv("VERIMANT_POLICY_FILE", qPrintable(base + "/policy.conf"), 1);
    QStandardPaths::setTestModeEnabled(false);
}

QString testRootDir() {
    return rootHolder() ? rootHolder()->path() : QString();
}

QString builtProgram(const QString& name) {
    return QStringLiteral(VERIMANT_BIN_DIR "/") + name;
}

}  // namespace verimant::test
