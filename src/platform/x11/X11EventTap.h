#pragma once

#include "platform/x11/EventTap.h"

#include <QString>

#include <memory>
#include <mutex>

class QThread;

namespace quorvel {

class X11EventTapConnection;

/// EventTap on X11 (XInput 2.1 or later), as the platform's global key listener.
///
/// Threads and data path: start() runs a thread "com.quorvel.hotkey" with a Qt event loop and
/// its own Display connection (never shared). The connection selects raw key events on the root
/// window for all master keyboards, so it sees every key whichever window has the focus;
/// raw events from XTEST devices (keys synthesized by us or other programs) are dropped. Grabbed
/// combinations are passive synchronous XI2 grabs: a press freezes the keyboard until the
/// handler's answer has been sent back on the same thread (XIAllowEvents: swallow or replay to
/// the focused window). Before grabbing, a core grab probe finds combinations another client
/// already holds; those are left to their owner and reported as taken.
class X11EventTap final : public EventTap {
public:
    X11EventTap();
    ~X11EventTap() override;

    bool start(Handler* handler) override;
    void stop() override;
    bool isRunning() const override;
    QString unavailableReason() const override;

    void post(std::function<void()> fn) override;
    Clock& clock() override;
    std::vector<KeyCombination> setGrabs(const std::vector<KeyCombination>& combinations) override;
    std::vector<KeyCombination> takenAmong(const std::vector<KeyCombination>& combinations) override;
    void sendMaskingKey() override;

private:
    class TapThread;
    class LoopClock;

    std::unique_ptr<LoopClock> m_clock;
    std::unique_ptr<TapThread> m_thread;
    QString m_unavailableReason;
    mutable std::mutex m_connectionMutex;
    // Lives on the tap thread and changes only there; other threads read it under the mutex.
    X11EventTapConnection* m_connection = nullptr;
};

} // namespace quorvel
