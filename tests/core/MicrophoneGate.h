#pragma once

#include "platform/audio/AudioInput.h"

#include <condition_variable>
#include <memory>
#include <mutex>

namespace quorvel::test {

/// A sound server that is slow to open the microphone: while the gate is closed, every input the
/// wrapped factory makes waits on the recorder's opener thread until the test opens it. Opens when
/// it goes, so no opener is left waiting.
///
///     MicrophoneGate gate;
///     recorder = makeDictationRecorder(*this, &clock, gate.factory(FakeAudioInput::factory(mic)), true);
///     gate.close();
///     press();                 // the start waits for the microphone
///     ...
///     gate.open();             // and gets it now
class MicrophoneGate {
public:
    MicrophoneGate() = default;
    MicrophoneGate(const MicrophoneGate&) = delete;
    MicrophoneGate& operator=(const MicrophoneGate&) = delete;
    ~MicrophoneGate() { open(); }

    /// `inner`, each of its inputs made only while the gate is open.
    AudioInputFactory factory(AudioInputFactory inner) const {
        return [state = m_state, inner = std::move(inner)] {
            {
                std::unique_lock lock(state->mutex);
                state->changed.wait(lock, [&state] { return !state->closed; });
            }
            return inner();
        };
    }

    void close() {
        std::lock_guard lock(m_state->mutex);
        m_state->closed = true;
    }

    void open() {
        {
            std::lock_guard lock(m_state->mutex);
            m_state->closed = false;
        }
        m_state->changed.notify_all();
    }

private:
    // Shared with the openers, which may still wait when the test has ended.
    struct State {
        std::mutex mutex;
        std::condition_variable changed;
        bool closed = false;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace quorvel::test
