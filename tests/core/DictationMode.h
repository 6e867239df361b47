#pragma once

#include <ostream>

namespace quorvel::test {

/// What a dictation is: a held push-to-talk key, one held past the long-form interval, or a
/// hands-free session.
enum class Mode { pushToTalk, longHold, handsFree };

inline const char* modeName(Mode mode) {
    switch (mode) {
    case Mode::pushToTalk:
        return "PushToTalk";
    case Mode::longHold:
        return "LongHold";
    case Mode::handsFree:
        return "HandsFree";
    }
    return "";
}

inline void PrintTo(Mode mode, std::ostream* out) {
    *out << modeName(mode);
}

} // namespace quorvel::test
