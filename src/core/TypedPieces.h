#pragma once

#include <QString>

#include <optional>

namespace quorvel {

/// What the pieces of a hands-free session or a long hold put into the application, as the text
/// inserter typed them: the batch clean-up replaces exactly this, and only while the user has not
/// touched the keyboard or the mouse since.
struct TypedPieces {
    /// The pieces' text in the order typed, spaces and line breaks included; pieces that were
    /// cancelled before they were typed, or whose paste no window took, are not in it.
    QString text;
    /// The listener's count of the user's presses (HotkeyManager::userInputCount) just before the
    /// last piece was typed; nothing when no listener counts them.
    std::optional<quint64> inputMark;
};

} // namespace quorvel
