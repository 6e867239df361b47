#pragma once

#include "platform/desktop/SpeechModelCheck.h"

#include <QObject>

#include <functional>
#include <memory>

namespace quorvel {

/// Keeps the on-device model's trial load (about half a second in a child process) off the main
/// thread, so the launch never waits for it. `modelLoads()` answers at once with the last known
/// result (false until the first check has finished) and starts a check on a pool thread when
/// none is known to have succeeded; when a check finishes with a new answer, `answered` runs on
/// the main thread, where the program asks the permissions again.
class BackgroundSpeechModelCheck final : public QObject, public SpeechModelCheck {
    Q_OBJECT
public:
    explicit BackgroundSpeechModelCheck(std::unique_ptr<SpeechModelCheck> check, QObject* parent = nullptr);
    ~BackgroundSpeechModelCheck() override;

    bool modelLoads() override;
    void setAnswered(std::function<void(bool loads)> answered) { m_answered = std::move(answered); }
    bool isChecking() const { return m_checking; }

private:
    std::shared_ptr<SpeechModelCheck> m_check;
    std::function<void(bool)> m_answered;
    bool m_known = false;
    bool m_loads = false;
    bool m_checking = false;
};

} // namespace quorvel
