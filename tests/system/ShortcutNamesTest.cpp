// Shortcut names shown to people: Linux key names in the fixed modifier order.
#include "system/ShortcutNames.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// These are the configuration's flag names; the expected strings show them by their Linux names,
// so the option flag reads Alt and the command flag reads Super.
constexpr auto shift = HotkeyConfiguration::shiftFlag;
constexpr auto ctrl = HotkeyConfiguration::controlFlag;
constexpr auto alt = HotkeyConfiguration::optionFlag;
constexpr auto super = HotkeyConfiguration::commandFlag;

// The names follow the order Ctrl, Alt, Shift, Super, whatever order the bits are given in. Key
// code -1 names the modifiers alone, an unmapped code such as 200 shows as "Key 200", and the last
// case's extra bits leave the name unchanged.
TEST(ShortcutNames, ModifiersInLinuxOrderThenTheKey) {
    const struct {
        std::int64_t keyCode;
        std::uint64_t modifiers;
        const char* expected;
    } cases[] = {
        {-1, alt, "Alt"},
        {49, alt, "Alt + Space"},
        {9, super | alt, "Alt + Super + V"},
        {9, ctrl | alt, "Ctrl + Alt + V"},
        {0, super | shift | alt | ctrl, "Ctrl + Alt + Shift + Super + A"},
        {24, alt, "Alt + ="},
        {53, 0, "Esc"},
        {51, ctrl, "Ctrl + Backspace"},
        {36, 0, "Enter"},
        {117, 0, "Delete"},
        {116, shift, "Shift + Page Up"},
        {96, 0, "F5"},
        {-1, 0, ""},
        {200, ctrl, "Ctrl + Key 200"},
        {49, alt | 0x10000 | 0x800000, "Alt + Space"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortcutNames::forPeople(c.keyCode, c.modifiers), QString::fromUtf8(c.expected))
            << c.keyCode << " " << c.modifiers;
}

TEST(ShortcutNames, PushToTalkFallsBackToTheDefaultBinding) {
    HotkeyBindingStore store = HotkeyBindingStore::defaults();
    EXPECT_EQ(ShortcutNames::pushToTalk(store), QStringLiteral("Alt"));
    EXPECT_EQ(ShortcutNames::forAction(store, HotkeyAction::handsFree), QStringLiteral("Ctrl + Alt + Space"));
    EXPECT_EQ(ShortcutNames::forAction(store, HotkeyAction::pasteLastTranscript),
              QStringLiteral("Alt + Super + V"));

    // The stored label reads "Control", but the expected name reads "Ctrl", as the table above
    // builds it.
    store.bindings[HotkeyAction::pushToTalk].configs = {
        {2, ctrl | shift, QStringLiteral("Control + Shift + D")}};
    EXPECT_EQ(ShortcutNames::pushToTalk(store), QStringLiteral("Ctrl + Shift + D"));

    // When disabled, pushToTalk still falls back to the default Alt, while forAction gives an
    // empty name.
    store.bindings[HotkeyAction::pushToTalk].isEnabled = false;
    EXPECT_EQ(ShortcutNames::pushToTalk(store), QStringLiteral("Alt"));
    EXPECT_EQ(ShortcutNames::forAction(store, HotkeyAction::pushToTalk), QString());

    // Enabled with no configs also falls back to Alt.
    store.bindings[HotkeyAction::pushToTalk] = {HotkeyAction::pushToTalk, {}, true};
    EXPECT_EQ(ShortcutNames::pushToTalk(store), QStringLiteral("Alt"));
}

} // namespace
} // namespace quorvel
