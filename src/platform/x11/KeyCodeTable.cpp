#include "platform/x11/KeyCodeTable.h"

#include <array>

namespace quorvel {

namespace {
struct Key {
    unsigned x11;
    std::int64_t virtualKey;
    std::uint64_t flag;
};

// X11 keycode (evdev + 8) -> virtual key code of the key in the same place on a US keyboard.
// Keys with no counterpart there (Print, Scroll Lock, Pause, the media keys beyond volume) are
// left out, so every entry maps both ways.
constexpr std::array keys{
    Key{9, 53, 0},                           // Escape
    Key{10, 18, 0},                          // 1
    Key{11, 19, 0},                          // 2
    Key{12, 20, 0},                          // 3
    Key{13, 21, 0},                          // 4
    Key{14, 23, 0},                          // 5
    Key{15, 22, 0},                          // 6
    Key{16, 26, 0},                          // 7
    Key{17, 28, 0},                          // 8
    Key{18, 25, 0},                          // 9
    Key{19, 29, 0},                          // 0
    Key{20, 27, 0},                          // minus
    Key{21, 24, 0},                          // equal
    Key{22, 51, 0},                          // BackSpace (Delete)
    Key{23, 48, 0},                          // Tab
    Key{24, 12, 0},                          // Q
    Key{25, 13, 0},                          // W
    Key{26, 14, 0},                          // E
    Key{27, 15, 0},                          // R
    Key{28, 17, 0},                          // T
    Key{29, 16, 0},                          // Y
    Key{30, 32, 0},                          // U
    Key{31, 34, 0},                          // I
    Key{32, 31, 0},                          // O
    Key{33, 35, 0},                          // P
    Key{34, 33, 0},                          // bracketleft
    Key{35, 30, 0},                          // bracketright
    Key{36, 36, 0},                          // Return
    Key{37, 59, KeyCodeTable::controlFlag},  // Control_L
    Key{38, 0, 0},                           // A
    Key{39, 1, 0},                           // S
    Key{40, 2, 0},                           // D
    Key{41, 3, 0},                           // F
    Key{42, 5, 0},                           // G
    Key{43, 4, 0},                           // H
    Key{44, 38, 0},                          // J
    Key{45, 40, 0},                          // K
    Key{46, 37, 0},                          // L
    Key{47, 41, 0},                          // semicolon
    Key{48, 39, 0},                          // apostrophe
    Key{49, 50, 0},                          // grave
    Key{50, 56, KeyCodeTable::shiftFlag},    // Shift_L
    Key{51, 42, 0},                          // backslash
    Key{52, 6, 0},                           // Z
    Key{53, 7, 0},                           // X
    Key{54, 8, 0},                           // C
    Key{55, 9, 0},                           // V
    Key{56, 11, 0},                          // B
    Key{57, 45, 0},                          // N
    Key{58, 46, 0},                          // M
    Key{59, 43, 0},                          // comma
    Key{60, 47, 0},                          // period
    Key{61, 44, 0},                          // slash
    Key{62, 60, KeyCodeTable::shiftFlag},    // Shift_R
    Key{63, 67, 0},                          // KP_Multiply
    Key{64, 58, KeyCodeTable::optionFlag},   // Alt_L
    Key{65, 49, 0},                          // space
    Key{66, 57, KeyCodeTable::capsLockFlag}, // Caps_Lock
    Key{67, 122, 0},                         // F1
    Key{68, 120, 0},                         // F2
    Key{69, 99, 0},                          // F3
    Key{70, 118, 0},                         // F4
    Key{71, 96, 0},                          // F5
    Key{72, 97, 0},                          // F6
    Key{73, 98, 0},                          // F7
    Key{74, 100, 0},                         // F8
    Key{75, 101, 0},                         // F9
    Key{76, 109, 0},                         // F10
    Key{77, 71, 0},                          // Num_Lock (keypad Clear)
    Key{79, 89, 0},                          // KP_7
    Key{80, 91, 0},                          // KP_8
    Key{81, 92, 0},                          // KP_9
    Key{82, 78, 0},                          // KP_Subtract
    Key{83, 86, 0},                          // KP_4
    Key{84, 87, 0},                          // KP_5
    Key{85, 88, 0},                          // KP_6
    Key{86, 69, 0},                          // KP_Add
    Key{87, 83, 0},                          // KP_1
    Key{88, 84, 0},                          // KP_2
    Key{89, 85, 0},                          // KP_3
    Key{90, 82, 0},                          // KP_0
    Key{91, 65, 0},                          // KP_Decimal
    Key{94, 10, 0},                          // the ISO key left of Z
    Key{95, 103, 0},                         // F11
    Key{96, 111, 0},                         // F12
    Key{97, 94, 0},                          // JIS Ro
    Key{104, 76, 0},                         // KP_Enter
    Key{105, 62, KeyCodeTable::controlFlag}, // Control_R
    Key{106, 75, 0},                         // KP_Divide
    Key{108, 61, KeyCodeTable::optionFlag},  // Alt_R
    Key{110, 115, 0},                        // Home
    Key{111, 126, 0},                        // Up
    Key{112, 116, 0},                        // Prior
    Key{113, 123, 0},                        // Left
    Key{114, 124, 0},                        // Right
    Key{115, 119, 0},                        // End
    Key{116, 125, 0},                        // Down
    Key{117, 121, 0},                        // Next
    Key{118, 114, 0},                        // Insert (Help)
    Key{119, 117, 0},                        // Delete (forward delete)
    Key{121, 74, 0},                         // mute
    Key{122, 73, 0},                         // volume down
    Key{123, 72, 0},                         // volume up
    Key{125, 81, 0},                         // KP_Equal
    Key{129, 95, 0},                         // KP_Separator (JIS keypad comma)
    Key{132, 93, 0},                         // JIS Yen
    Key{133, 55, KeyCodeTable::commandFlag}, // Super_L
    Key{134, 54, KeyCodeTable::commandFlag}, // Super_R
    Key{135, 110, 0},                        // Menu
    Key{191, 105, 0},                        // F13
    Key{192, 107, 0},                        // F14
    Key{193, 113, 0},                        // F15
    Key{194, 106, 0},                        // F16
    Key{195, 64, 0},                         // F17
    Key{196, 79, 0},                         // F18
    Key{197, 80, 0},                         // F19
    Key{198, 90, 0},                         // F20
};

const Key* byX11(unsigned x11Keycode) {
    for (const Key& key : keys) {
        if (key.x11 == x11Keycode)
            return &key;
    }
    return nullptr;
}
} // namespace

std::optional<std::int64_t> KeyCodeTable::virtualKeyCode(unsigned x11Keycode) {
    if (const Key* key = byX11(x11Keycode))
        return key->virtualKey;
    return std::nullopt;
}

std::optional<unsigned> KeyCodeTable::x11Keycode(std::int64_t virtualKeyCode) {
    for (const Key& key : keys) {
        if (key.virtualKey == virtualKeyCode)
            return key.x11;
    }
    return std::nullopt;
}

std::uint64_t KeyCodeTable::modifierFlag(unsigned x11Keycode) {
    if (const Key* key = byX11(x11Keycode))
        return key->flag;
    return 0;
}

} // namespace quorvel
