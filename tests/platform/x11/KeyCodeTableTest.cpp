#include "platform/x11/KeyCodeTable.h"

#include <gtest/gtest.h>

using namespace quorvel;

// X11 keycodes of the keys the default shortcuts use, as an evdev keyboard reports them.
TEST(KeyCodeTableTest, DefaultShortcutKeysAndModifiers) {
    const std::vector<std::tuple<unsigned, std::int64_t, std::uint64_t>> keys{
        {65, 49, 0},                          // space
        {9, 53, 0},                           // Escape
        {21, 24, 0},                          // equal
        {55, 9, 0},                           // V
        {38, 0, 0},                           // A
        {64, 58, KeyCodeTable::optionFlag},   // Alt_L
        {108, 61, KeyCodeTable::optionFlag},  // Alt_R
        {37, 59, KeyCodeTable::controlFlag},  // Control_L
        {62, 60, KeyCodeTable::shiftFlag},    // Shift_R
        {133, 55, KeyCodeTable::commandFlag}, // Super_L
        {66, 57, KeyCodeTable::capsLockFlag}, // Caps_Lock
    };
    for (const auto& [x11, virtualKey, flag] : keys) {
        EXPECT_EQ(KeyCodeTable::virtualKeyCode(x11), virtualKey) << x11;
        EXPECT_EQ(KeyCodeTable::x11Keycode(virtualKey), x11) << virtualKey;
        EXPECT_EQ(KeyCodeTable::modifierFlag(x11), flag) << x11;
    }
}

TEST(KeyCodeTableTest, EveryKeyMapsBothWaysAndUnknownKeysMapToNothing) {
    int mapped = 0;
    for (unsigned x11 = 0; x11 < 256; ++x11) {
        const auto virtualKey = KeyCodeTable::virtualKeyCode(x11);
        if (!virtualKey)
            continue;
        ++mapped;
        EXPECT_EQ(KeyCodeTable::x11Keycode(*virtualKey), x11);
    }
    EXPECT_GT(mapped, 100);
    EXPECT_EQ(KeyCodeTable::virtualKeyCode(107), std::nullopt); // Print
    EXPECT_EQ(KeyCodeTable::x11Keycode(-1), std::nullopt);
    EXPECT_EQ(KeyCodeTable::x11Keycode(63), std::nullopt); // the Fn key has no X11 keycode
}
