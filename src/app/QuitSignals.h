#pragma once

#include <QObject>

class QSocketNotifier;

namespace quorvel {

/// Turns SIGINT, SIGTERM and SIGHUP into `quitRequested()` on the main loop, so the program
/// quits through the same orderly path as "Quit Quorvel". A signal handler may do almost
/// nothing; it writes one byte into a socket pair that the main loop watches. One per process.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    explicit QuitSignals(QObject* parent = nullptr);
    ~QuitSignals() override;
    bool isInstalled() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void quitRequested(int signalNumber);

private:
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace quorvel
