#pragma once

namespace quorvel {

/// Whether a delivered shortcut action was pressed or released, or, for a modifier-only shortcut
/// already held past its hold, abandoned: the user typed a key, clicked or added a modifier with
/// it, so the press was a chord for another program. An abandoned press gets no up; it ends only
/// what that press itself started.
enum class HotkeyEventType { down, up, abandoned };

} // namespace quorvel
