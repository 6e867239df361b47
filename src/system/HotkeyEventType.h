#pragma once

namespace quorvel {

/// Whether a delivered shortcut action was pressed or released.
enum class HotkeyEventType { down, up };

} // namespace quorvel
