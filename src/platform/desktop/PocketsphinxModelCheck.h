#pragma once

#include "platform/desktop/SpeechModelCheck.h"

#include <atomic>
#include <sys/types.h>

namespace quorvel {

/// SpeechModelCheck for pocketsphinx: some model the on-device recognizer would use is installed
/// under `modelFolder` (any language, as `PocketsphinxModels` finds them) and a decoder
/// initialises from it. The trial load runs in the small check program
/// ("quorvel-speech-model-check", beside the running binary), started with posix_spawn, one model
/// at a time until one loads (about half a second each): the library ends the process on some
/// damaged models. A model that loaded once stays known as loadable (files of an installed
/// package do not go away while we run), so only failed checks are repeated.
class PocketsphinxModelCheck final : public SpeechModelCheck {
public:
    /// The environment variable that names the check program elsewhere (tests, relocated
    /// installs).
    static constexpr const char* programVariable = "QUORVEL_SPEECH_MODEL_CHECK";
    /// $QUORVEL_SPEECH_MODEL_CHECK when set and not empty, else the check program beside the
    /// running binary.
    static QString defaultProgram();

    /// `modelFolder` defaults to the on-device recognizer's model folder.
    explicit PocketsphinxModelCheck(QString modelFolder = defaultModelFolder(),
                                    QString program = defaultProgram());

    bool modelLoads() override;
    /// Kills the trial load's process, so a quit never waits for it.
    void cancel() override;

    static QString defaultModelFolder();

private:
    QString m_folder;
    QString m_program;
    bool m_loaded = false;
    std::atomic<pid_t> m_child{0};
    std::atomic<bool> m_cancelled{false};
};

} // namespace quorvel
