#include "platform/audio/AudioInput.h"

#include "base/OffMainThread.h"
#include "platform/audio/PulseAudioInput.h"

#include <QThreadPool>

namespace quorvel {

AudioInputFactory defaultAudioInputFactory() {
    return [] { return std::make_unique<PulseAudioInput>(); };
}

QThreadPool& audioInputOpeners() {
    // Its end waits for the last opener, each bounded by its input's own time-outs.
    static QThreadPool pool;
    return pool;
}

QCoro::Task<AudioFormat> probeInputFormat(AudioInputFactory factory) {
    std::function<AudioFormat()> probe = [factory = std::move(factory)] {
        AudioFormat format;
        try {
            if (const std::unique_ptr<AudioInput> input = factory ? factory() : nullptr)
                format = input->format();
        } catch (const AudioInputError&) {
            // No sound server just now: no input.
        }
        return format;
    };
    // The task is made in a statement of its own: g++ 12 may destroy a closure built inside a
    // co_await expression twice.
    auto probing = offMainThread<AudioFormat>(std::move(probe), audioInputOpeners());
    const AudioFormat format = co_await std::move(probing);
    co_return format;
}

} // namespace quorvel
