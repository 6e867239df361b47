/*
 * Creates a temporary root and points the four XDG base-directory variables at folders inside it.
 * On destruction, before QTemporaryDir removes the root, the audit logs inside it may be copied
 * out.
 */
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QUuid>

namespace quorvel::test {

TestHome::TestHome()
    : m_root(QDir::tempPath() + QStringLiteral("/quorvel-test-XXXXXX")) {
    // When the temporary folder could not be made, the environment is left as it was and isValid
    // reports false.
    if (!m_root.isValid())
        return;
    const QByteArray root = m_root.path().toUtf8();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        // mid(4) drops the "XDG_" prefix and the rest is lowercased, so XDG_CONFIG_HOME becomes
        // <root>/config_home.
        const QByteArray folder = root + '/' + QByteArray(name).mid(4).toLower();
        QDir().mkpath(QString::fromUtf8(folder));
        qputenv(name, folder);
    }
}

TestHome::~TestHome() {
    const QString copies = qEnvironmentVariable("QUORVEL_TEST_AUDIT_COPY_DIR");
    if (copies.isEmpty() || !m_root.isValid())
        return;
    QDir().mkpath(copies);
    QDirIterator logs(m_root.path(), {QStringLiteral("audit.log*")}, QDir::Files,
                      QDirIterator::Subdirectories);
    while (logs.hasNext()) {
        const QString log = logs.next();
        // Each copy gets a fresh UUID in its name, so logs from several tests or executables never
        // collide in the one folder.
        QFile::copy(log, copies + QLatin1Char('/') + QCoreApplication::applicationName() + QLatin1Char('-') +
                             QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".log"));
    }
}

} // namespace quorvel::test
