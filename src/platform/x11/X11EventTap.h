#pragma once

#include "platform/x11/EventTap.h"

#include <QString>

#include <memory>
#include <mutex>

class QThread;

namespace quorvel {

class SynthesizedKeyLedger;
class X11EventTapConnection;

/// EventTap on X11 (XInput 2.1 or later), as the platform's global key listener.
///
/// Threads and data path: start() runs a thread "com.quorvel.hotkey" with a Qt event loop and
/// its own Display connection (never shared). The connection selects raw key events on the root
/// window for all master devices, so it sees every key (and every pointer button) whichever
/// window has the focus; keys from the XTEST device are dropped when they are this process's own,
/// as `ledger` tells, and count as the user's otherwise. Which keys are modifiers follows the
/// keyboard map and its XKB group. Grabbed
/// combinations are passive synchronous XI2 grabs: a press freezes the keyboard until the
/// handler's answer has been sent back on the same thread (XIAllowEvents: swallow or replay to
/// the focused window). Before grabbing, a core grab probe finds combinations another client
/// already holds; those are left to their owner and reported as taken.
class X11EventTap final : public EventTap {
public:
    /// `ledger` lists the keys this process synthesizes (the key synthesizer shares it); without
    /// one the tap keeps its own, for its own masking key.
    explicit X11EventTap(std::shared_ptr<SynthesizedKeyLedger> ledger = {});
    ~X11EventTap() override;

    bool start(Handler* handler) override;
    void stop() override;
    bool isRunning() const override;
    QString unavailableReason() const override;

    void post(std::function<void()> fn) override;
    Clock& clock() override;
    std::vector<KeyCombination> setGrabs(const std::vector<KeyCombination>& combinations) override;
    std::vector<KeyCombination> takenAmong(const std::vector<KeyCombination>& combinations) override;
    void syncEvents() override;
    void sendMaskingKey() override;

private:
    class TapThread;
    class LoopClock;

    std::shared_ptr<SynthesizedKeyLedger> m_ledger;
    std::unique_ptr<LoopClock> m_clock;
    std::unique_ptr<TapThread> m_thread;
    QString m_unavailableReason;
    mutable std::mutex m_connectionMutex;
    // Lives on the tap thread and changes only there; other threads read it under the mutex.
    X11EventTapConnection* m_connection = nullptr;
};

} // namespace quorvel
