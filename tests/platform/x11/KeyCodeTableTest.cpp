#include "platform/x11/KeyCodeTable.h"

#include <gtest/gtest.h>

#include <X11/X.h>
#include <X11/keysym.h>

using namespace quorvel;

// X11 keycodes of the keys the default shortcuts use, as an evdev keyboard reports them.
TEST(KeyCodeTableTest, DefaultShortcutKeys) {
    const std::vector<std::pair<unsigned, std::int64_t>> keys{
        {65, 49},  // space
        {9, 53},   // Escape
        {21, 24},  // equal
        {55, 9},   // V
        {38, 0},   // A
        {64, 58},  // Alt_L
        {108, 61}, // Alt_R
    };
    for (const auto& [x11, virtualKey] : keys) {
        EXPECT_EQ(KeyCodeTable::virtualKeyCode(x11), virtualKey) << x11;
        EXPECT_EQ(KeyCodeTable::x11Keycode(virtualKey), x11) << virtualKey;
    }
}

// Modifiers are known by the symbols the keyboard map gives their keys.
TEST(KeyCodeTableTest, ModifiersOfKeySymbols) {
    const std::vector<std::pair<std::uint32_t, std::optional<std::uint64_t>>> symbols{
        {XK_Alt_L, KeyCodeTable::optionFlag},
        {XK_Alt_R, KeyCodeTable::optionFlag},
        {XK_Meta_L, KeyCodeTable::optionFlag},
        {XK_Control_R, KeyCodeTable::controlFlag},
        {XK_Shift_L, KeyCodeTable::shiftFlag},
        {XK_Super_R, KeyCodeTable::commandFlag},
        {XK_Caps_Lock, KeyCodeTable::capsLockFlag},
        {XK_ISO_Level3_Shift, 0},
        {XK_Mode_switch, 0},
        {XK_ISO_Next_Group, 0},
        {XK_Num_Lock, 0},
        {XK_Hyper_L, 0},
        {XK_a, std::nullopt},
        {XK_space, std::nullopt},
        {XK_Escape, std::nullopt},
        {NoSymbol, std::nullopt},
    };
    for (const auto& [symbol, modifier] : symbols)
        EXPECT_EQ(KeyCodeTable::modifierOfKeysym(symbol), modifier) << std::hex << symbol;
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
