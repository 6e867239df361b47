/*
 * Routes each diagnostic line either to a test-installed sink or, when none is set, to standard
 * output, with one mutex around both.
 */
#include "base/Diagnostics.h"

#include <QMutex>

#include <cstdio>

namespace quorvel {

namespace {
QMutex& sinkMutex() {
    static QMutex mutex;
    return mutex;
}
Diagnostics::Sink& currentSink() {
    static Diagnostics::Sink sink;
    return sink;
}
} // namespace

void Diagnostics::line(const QString& text) {
    QMutexLocker lock(&sinkMutex());
    // The sink runs under the lock, so it must not call line or setSink itself.
    if (currentSink()) {
        currentSink()(text);
        return;
    }
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

Diagnostics::Sink Diagnostics::setSink(Sink sink) {
    QMutexLocker lock(&sinkMutex());
    return std::exchange(currentSink(), std::move(sink));
}

} // namespace quorvel
