/*
 * Builds a pocketsphinx config and decoder from the three paths and reports whether the decoder
 * came up.
 */
#include "platform/desktop/PocketsphinxTrialLoad.h"

#include <pocketsphinx.h>

namespace quorvel {

bool PocketsphinxTrialLoad::loads(const char* acousticModel, const char* languageModel,
                                  const char* dictionary) {
    cmd_ln_t* config = cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", acousticModel, "-lm", languageModel,
                                   "-dict", dictionary, "-logfn", "/dev/null", nullptr);
    if (!config)
        return false;
    ps_decoder_t* decoder = ps_init(config);
    const bool loaded = decoder != nullptr;
    if (decoder)
        ps_free(decoder);
    // The config is released on both outcomes, after the decoder has been freed.
    cmd_ln_free_r(config);
    return loaded;
}

} // namespace quorvel
