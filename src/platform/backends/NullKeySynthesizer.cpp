/*
 * Paste, undo and copy each return unavailable at once, without typing anything; the stored reason
 * tells the user why.
 */
#include "platform/backends/NullKeySynthesizer.h"

namespace quorvel {

NullKeySynthesizer::NullKeySynthesizer(QString reason)
    : m_reason(std::move(reason)) {}

KeySynthesizer::Result NullKeySynthesizer::paste() {
    return Result::unavailable;
}

KeySynthesizer::Result NullKeySynthesizer::undo() {
    return Result::unavailable;
}

KeySynthesizer::Result NullKeySynthesizer::copy() {
    return Result::unavailable;
}

} // namespace quorvel
