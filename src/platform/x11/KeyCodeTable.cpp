#include "platform/x11/KeyCodeTable.h"

#include <X11/keysym.h>

#include <array>

namespace quorvel {

namespace {
struct Key {
    unsigned x11;
    std::int64_t virtualKey;
};

// X11 keycode (evdev + 8) -> virtual key code of the key in the same place on a US keyboard.
// Keys with no counterpart there (Print, Scroll Lock, Pause, the media keys beyond volume) are
// left out, so every entry maps both ways.
constexpr std::array keys{
    Key{9, 53},    // Escape
    Key{10, 18},   // 1
    Key{11, 19},   // 2
    Key{12, 20},   // 3
    Key{13, 21},   // 4
    Key{14, 23},   // 5
    Key{15, 22},   // 6
    Key{16, 26},   // 7
    Key{17, 28},   // 8
    Key{18, 25},   // 9
    Key{19, 29},   // 0
    Key{20, 27},   // minus
    Key{21, 24},   // equal
    Key{22, 51},   // BackSpace (Delete)
    Key{23, 48},   // Tab
    Key{24, 12},   // Q
    Key{25, 13},   // W
    Key{26, 14},   // E
    Key{27, 15},   // R
    Key{28, 17},   // T
    Key{29, 16},   // Y
    Key{30, 32},   // U
    Key{31, 34},   // I
    Key{32, 31},   // O
    Key{33, 35},   // P
    Key{34, 33},   // bracketleft
    Key{35, 30},   // bracketright
    Key{36, 36},   // Return
    Key{37, 59},   // Control_L
    Key{38, 0},    // A
    Key{39, 1},    // S
    Key{40, 2},    // D
    Key{41, 3},    // F
    Key{42, 5},    // G
    Key{43, 4},    // H
    Key{44, 38},   // J
    Key{45, 40},   // K
    Key{46, 37},   // L
    Key{47, 41},   // semicolon
    Key{48, 39},   // apostrophe
    Key{49, 50},   // grave
    Key{50, 56},   // Shift_L
    Key{51, 42},   // backslash
    Key{52, 6},    // Z
    Key{53, 7},    // X
    Key{54, 8},    // C
    Key{55, 9},    // V
    Key{56, 11},   // B
    Key{57, 45},   // N
    Key{58, 46},   // M
    Key{59, 43},   // comma
    Key{60, 47},   // period
    Key{61, 44},   // slash
    Key{62, 60},   // Shift_R
    Key{63, 67},   // KP_Multiply
    Key{64, 58},   // Alt_L
    Key{65, 49},   // space
    Key{66, 57},   // Caps_Lock
    Key{67, 122},  // F1
    Key{68, 120},  // F2
    Key{69, 99},   // F3
    Key{70, 118},  // F4
    Key{71, 96},   // F5
    Key{72, 97},   // F6
    Key{73, 98},   // F7
    Key{74, 100},  // F8
    Key{75, 101},  // F9
    Key{76, 109},  // F10
    Key{77, 71},   // Num_Lock (keypad Clear)
    Key{79, 89},   // KP_7
    Key{80, 91},   // KP_8
    Key{81, 92},   // KP_9
    Key{82, 78},   // KP_Subtract
    Key{83, 86},   // KP_4
    Key{84, 87},   // KP_5
    Key{85, 88},   // KP_6
    Key{86, 69},   // KP_Add
    Key{87, 83},   // KP_1
    Key{88, 84},   // KP_2
    Key{89, 85},   // KP_3
    Key{90, 82},   // KP_0
    Key{91, 65},   // KP_Decimal
    Key{94, 10},   // the ISO key left of Z
    Key{95, 103},  // F11
    Key{96, 111},  // F12
    Key{97, 94},   // JIS Ro
    Key{104, 76},  // KP_Enter
    Key{105, 62},  // Control_R
    Key{106, 75},  // KP_Divide
    Key{108, 61},  // Alt_R
    Key{110, 115}, // Home
    Key{111, 126}, // Up
    Key{112, 116}, // Prior
    Key{113, 123}, // Left
    Key{114, 124}, // Right
    Key{115, 119}, // End
    Key{116, 125}, // Down
    Key{117, 121}, // Next
    Key{118, 114}, // Insert (Help)
    Key{119, 117}, // Delete (forward delete)
    Key{121, 74},  // mute
    Key{122, 73},  // volume down
    Key{123, 72},  // volume up
    Key{125, 81},  // KP_Equal
    Key{129, 95},  // KP_Separator (JIS keypad comma)
    Key{132, 93},  // JIS Yen
    Key{133, 55},  // Super_L
    Key{134, 54},  // Super_R
    Key{135, 110}, // Menu
    Key{191, 105}, // F13
    Key{192, 107}, // F14
    Key{193, 113}, // F15
    Key{194, 106}, // F16
    Key{195, 64},  // F17
    Key{196, 79},  // F18
    Key{197, 80},  // F19
    Key{198, 90},  // F20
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

std::optional<std::uint64_t> KeyCodeTable::modifierOfKeysym(std::uint32_t keysym) {
    switch (keysym) {
    case XK_Shift_L:
    case XK_Shift_R:
        return shiftFlag;
    case XK_Control_L:
    case XK_Control_R:
        return controlFlag;
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
        return optionFlag;
    case XK_Super_L:
    case XK_Super_R:
        return commandFlag;
    case XK_Caps_Lock:
        return capsLockFlag;
    default:
        break;
    }
    // The other modifier keys of X11 (AltGr, Mode_switch, the ISO lock and group keys, Hyper,
    // Num Lock) change no bit of ours, but they are no keys typed either.
    const bool otherModifier = (keysym >= XK_Shift_L && keysym <= XK_Hyper_R) ||
                               (keysym >= XK_ISO_Lock && keysym <= XK_ISO_Last_Group_Lock) ||
                               keysym == XK_Mode_switch || keysym == XK_Num_Lock;
    if (otherModifier)
        return 0;
    return std::nullopt;
}

} // namespace quorvel
