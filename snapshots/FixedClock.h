#pragma once

#include "base/Clock.h"

namespace quorvel::snapshots {

/// A clock whose wall time stands still, so dates on the pictures never change. Delayed calls
/// never run (a picture is one instant).
class FixedClock final : public Clock {
public:
    explicit FixedClock(QDateTime utc)
        : m_utc(std::move(utc)) {}

    TimePoint now() const override { return TimePoint{}; }
    QDateTime currentDateTimeUtc() const override { return m_utc; }
    CallId callAfter(Duration, std::function<void()>) override { return ++m_nextId; }
    void cancelCall(CallId) override {}

private:
    QDateTime m_utc;
    CallId m_nextId = 0;
};

} // namespace quorvel::snapshots
