/*
 * Turns a virtual key code and modifier bits into the shortcut text shown to people, and picks
 * which shortcut of a stored binding to show. `keyName` looks the code up in a fixed table and
 * falls back to a numbered name. `forPeople` puts the set modifier names before the key, in one
 * fixed order. `forAction` takes the first non-empty name of an enabled binding. `pushToTalk` uses
 * `forAction` and falls back to the default bindings when the user's store gives nothing.
 */
#include "system/ShortcutNames.h"

#include <QStringList>

#include <map>

namespace quorvel {

namespace {
// Virtual key codes (positions on a US keyboard) to the names Linux desktops print on keys.
const std::map<std::int64_t, const char*>& linuxKeyNames() {
    // Built once, on the first call, and kept for the life of the program. Several codes share one
    // name (36 and 76 are both "Enter"; 59 and 62 are both "Ctrl"), so a name cannot be turned
    // back into one code.
    static const std::map<std::int64_t, const char*> names{
        {0, "A"},          {11, "B"},         {8, "C"},         {2, "D"},
        {14, "E"},         {3, "F"},          {5, "G"},         {4, "H"},
        {34, "I"},         {38, "J"},         {40, "K"},        {37, "L"},
        {46, "M"},         {45, "N"},         {31, "O"},        {35, "P"},
        {12, "Q"},         {15, "R"},         {1, "S"},         {17, "T"},
        {32, "U"},         {9, "V"},          {13, "W"},        {7, "X"},
        {16, "Y"},         {6, "Z"},          {29, "0"},        {18, "1"},
        {19, "2"},         {20, "3"},         {21, "4"},        {23, "5"},
        {22, "6"},         {26, "7"},         {28, "8"},        {25, "9"},
        {27, "-"},         {24, "="},         {33, "["},        {30, "]"},
        {42, "\\"},        {41, ";"},         {39, "'"},        {50, "`"},
        {43, ","},         {47, "."},         {44, "/"},        {10, "<"},
        {36, "Enter"},     {76, "Enter"},     {48, "Tab"},      {49, "Space"},
        {51, "Backspace"}, {117, "Delete"},   {53, "Esc"},      {114, "Insert"},
        {115, "Home"},     {119, "End"},      {116, "Page Up"}, {121, "Page Down"},
        {123, "Left"},     {124, "Right"},    {125, "Down"},    {126, "Up"},
        {110, "Menu"},     {122, "F1"},       {120, "F2"},      {99, "F3"},
        {118, "F4"},       {96, "F5"},        {97, "F6"},       {98, "F7"},
        {100, "F8"},       {101, "F9"},       {109, "F10"},     {103, "F11"},
        {111, "F12"},      {105, "F13"},      {107, "F14"},     {113, "F15"},
        {106, "F16"},      {64, "F17"},       {79, "F18"},      {80, "F19"},
        {90, "F20"},       {82, "Num 0"},     {83, "Num 1"},    {84, "Num 2"},
        {85, "Num 3"},     {86, "Num 4"},     {87, "Num 5"},    {88, "Num 6"},
        {89, "Num 7"},     {91, "Num 8"},     {92, "Num 9"},    {65, "Num ."},
        {67, "Num *"},     {69, "Num +"},     {75, "Num /"},    {78, "Num -"},
        {81, "Num ="},     {71, "Num Lock"},  {74, "Mute"},     {73, "Volume Down"},
        {72, "Volume Up"}, {59, "Ctrl"},      {62, "Ctrl"},     {58, "Alt"},
        {61, "Alt"},       {56, "Shift"},     {60, "Shift"},    {55, "Super"},
        {54, "Super"},     {57, "Caps Lock"},
    };
    return names;
}
} // namespace

QString ShortcutNames::keyName(std::int64_t keyCode) {
    const auto& names = linuxKeyNames();
    const auto it = names.find(keyCode);
    if (it != names.end())
        return QString::fromLatin1(it->second);
    // A code missing from the table still gets a readable name: 200 gives "Key 200". A negative
    // code passed straight here gives "Key -1".
    return QStringLiteral("Key %1").arg(keyCode);
}

QString ShortcutNames::forPeople(std::int64_t keyCode, std::uint64_t modifiers) {
    // The modifier names always come in the order Ctrl, Alt, Shift, Super, whatever order the bits
    // were set in. Bits other than these four add nothing.
    QStringList parts;
    if (modifiers & HotkeyConfiguration::controlFlag)
        parts << QStringLiteral("Ctrl");
    if (modifiers & HotkeyConfiguration::optionFlag)
        parts << QStringLiteral("Alt");
    if (modifiers & HotkeyConfiguration::shiftFlag)
        parts << QStringLiteral("Shift");
    if (modifiers & HotkeyConfiguration::commandFlag)
        parts << QStringLiteral("Super");
    // -1 means modifiers alone, so no key name is added. Code 49 with `optionFlag` gives "Alt +
    // Space"; -1 with no bits gives an empty list, which joins to empty text.
    if (keyCode >= 0)
        parts << keyName(keyCode);
    return parts.join(QStringLiteral(" + "));
}

QString ShortcutNames::forPeople(const HotkeyConfiguration& configuration) {
    return forPeople(configuration.keyCode, configuration.modifiers);
}

QString ShortcutNames::forAction(const HotkeyBindingStore& store, HotkeyAction action) {
    const auto it = store.bindings.find(action);
    // An action with no binding, and a binding that is switched off, both give empty text, so
    // callers can test `isEmpty()`.
    if (it == store.bindings.end() || !it->second.isEnabled)
        return {};
    // The configurations are tried in their stored order. One that names nothing (-1 with no
    // modifiers) is skipped, and the next one is tried.
    for (const HotkeyConfiguration& configuration : it->second.configs) {
        const QString name = forPeople(configuration);
        if (!name.isEmpty())
            return name;
    }
    return {};
}

QString ShortcutNames::pushToTalk(const HotkeyBindingStore& store) {
    const QString current = forAction(store, HotkeyAction::pushToTalk);
    if (!current.isEmpty())
        return current;
    // The default store may also have nothing for this action; the result is then empty.
    return forAction(HotkeyBindingStore::defaults(), HotkeyAction::pushToTalk);
}

} // namespace quorvel
