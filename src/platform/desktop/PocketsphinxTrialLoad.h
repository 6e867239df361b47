#pragma once

namespace quorvel {

/// Loads a pocketsphinx model once, to see whether it loads: a decoder is made from the acoustic
/// model folder, the language model and the dictionary, and dropped. Plain C++, no Qt: it runs in
/// the small speech-model check program, never inside the application, because the library ends
/// the whole process on some damaged models instead of failing the load.
class PocketsphinxTrialLoad {
public:
    /// Whether a decoder comes up from the three paths (its log goes nowhere).
    static bool loads(const char* acousticModel, const char* languageModel, const char* dictionary);
};

} // namespace quorvel
