#pragma once

#include "platform/x11/EventTap.h"

namespace quorvel {

/// The event tap of a session without global key events: never starts, and says why.
class NullEventTap final : public EventTap {
public:
    /// `reason` is what unavailableReason() reports, in words for the user.
    explicit NullEventTap(QString reason);

    bool start(Handler* handler) override;
    void stop() override {}
    bool isRunning() const override { return false; }
    QString unavailableReason() const override { return m_reason; }
    void post(std::function<void()> fn) override {}
    Clock& clock() override;
    std::vector<KeyCombination> setGrabs(const std::vector<KeyCombination>& combinations) override;
    void sendMaskingKey() override {}

private:
    QString m_reason;
};

} // namespace quorvel
