#pragma once

#include "platform/desktop/SpeechModelCheck.h"

#include <atomic>
#include <sys/types.h>

namespace quorvel {

/// SpeechModelCheck for the pocketsphinx en-us model: its acoustic model folder, language model
/// and dictionary exist under `modelFolder` and a decoder initialises from them (in a child
/// process, about half a second). A model that
/// loaded once stays known as loadable (files of an installed package do not go away while we
/// run), so only failed checks are repeated.
class PocketsphinxModelCheck final : public SpeechModelCheck {
public:
    /// `modelFolder` defaults to pkg-config's modeldir for pocketsphinx, at build time.
    explicit PocketsphinxModelCheck(QString modelFolder = defaultModelFolder());

    bool modelLoads() override;
    /// Kills the trial load's child process, so a quit never waits for it.
    void cancel() override;

    static QString defaultModelFolder();

private:
    QString m_folder;
    bool m_loaded = false;
    std::atomic<pid_t> m_child{0};
    std::atomic<bool> m_cancelled{false};
};

} // namespace quorvel
