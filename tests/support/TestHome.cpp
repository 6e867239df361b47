#include "support/TestHome.h"

#include <QDir>

namespace quorvel::test {

TestHome::TestHome()
    : m_root(QDir::tempPath() + QStringLiteral("/quorvel-test-XXXXXX")) {
    if (!m_root.isValid())
        return;
    const QByteArray root = m_root.path().toUtf8();
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
        const QByteArray folder = root + '/' + QByteArray(name).mid(4).toLower();
        QDir().mkpath(QString::fromUtf8(folder));
        qputenv(name, folder);
    }
}

} // namespace quorvel::test
