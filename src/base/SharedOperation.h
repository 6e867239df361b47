#pragma once

#include "base/ResumeOnce.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace quorvel {

/// One operation in flight that many callers await together (one token refresh for all).
///
/// `run(start)` starts `start()` when nothing is running, else joins the running operation;
/// every caller gets the same value or exception. Once it has finished the next `run` starts
/// afresh. Main thread only. The object may be destroyed while an operation runs.
template <typename T>
class SharedOperation {
    struct Slot {
        std::optional<ResumeOnce<T>> current;
    };

public:
    bool isRunning() const { return m_slot->current.has_value(); }

    QCoro::Task<T> run(std::function<QCoro::Task<T>()> start) {
        if (!m_slot->current) {
            m_slot->current.emplace();
            drive(m_slot, *m_slot->current, std::move(start));
        }
        ResumeOnce<T> current = *m_slot->current;
        co_return co_await current;
    }

private:
    static QCoro::Task<> drive(std::shared_ptr<Slot> slot, ResumeOnce<T> result,
                               std::function<QCoro::Task<T>()> start) {
        std::exception_ptr error;
        std::optional<T> value;
        try {
            value.emplace(co_await start());
        } catch (...) {
            error = std::current_exception();
        }
        slot->current.reset();
        if (error)
            result.fail(error);
        else
            result.resolve(std::move(*value));
    }

    std::shared_ptr<Slot> m_slot = std::make_shared<Slot>();
};

} // namespace quorvel
