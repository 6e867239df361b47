/*
 * Turns shortcuts into display text. displayString lists the names of the set modifiers in a fixed
 * order and appends the key's name. keyName looks the code up in a static table of US-layout codes
 * and otherwise formats it as "Key <code>".
 */
#include "system/HotkeyConfiguration.h"

#include <QStringList>

#include <map>

namespace quorvel {

namespace {
const std::map<std::int64_t, const char*>& keyNames() {
    // Built once on first use; C++ makes the initialisation of a function-local static
    // thread-safe.
    static const std::map<std::int64_t, const char*> names{
        {0, "A"},    {1, "S"},    {2, "D"},       {3, "F"},     {4, "H"},      {5, "G"},       {6, "Z"},
        {7, "X"},    {8, "C"},    {9, "V"},       {11, "B"},    {12, "Q"},     {13, "W"},      {14, "E"},
        {15, "R"},   {16, "Y"},   {17, "T"},      {31, "O"},    {32, "U"},     {34, "I"},      {35, "P"},
        {37, "L"},   {38, "J"},   {40, "K"},      {45, "N"},    {46, "M"},     {18, "1"},      {19, "2"},
        {20, "3"},   {21, "4"},   {22, "6"},      {23, "5"},    {24, "="},     {25, "9"},      {26, "7"},
        {28, "8"},   {29, "0"},   {36, "Return"}, {48, "Tab"},  {49, "Space"}, {51, "Delete"}, {53, "Escape"},
        {122, "F1"}, {120, "F2"}, {99, "F3"},     {118, "F4"},  {96, "F5"},    {97, "F6"},     {98, "F7"},
        {100, "F8"}, {101, "F9"}, {109, "F10"},   {103, "F11"}, {111, "F12"},
    };
    return names;
}
} // namespace

QString HotkeyConfiguration::displayString(std::int64_t keyCode, std::uint64_t modifiers) {
    QStringList parts;
    // The order of these checks, not the order of the bits, decides the text: Control comes before
    // Option even though its bit is the lower one.
    if (modifiers & controlFlag)
        parts << QStringLiteral("Control");
    if (modifiers & optionFlag)
        parts << QStringLiteral("Option");
    if (modifiers & shiftFlag)
        parts << QStringLiteral("Shift");
    if (modifiers & commandFlag)
        parts << QStringLiteral("Command");
    // A modifier-only shortcut (-1) gets no key part. Control plus Option with -1 gives "Control +
    // Option"; with 49 it gives "Control + Option + Space".
    if (keyCode >= 0)
        parts << keyName(keyCode);
    return parts.join(QStringLiteral(" + "));
}

QString HotkeyConfiguration::keyName(std::int64_t keyCode) {
    const auto& names = keyNames();
    const auto it = names.find(keyCode);
    if (it != names.end())
        return QString::fromLatin1(it->second);
    // Codes missing from the table keep their number: 200 gives "Key 200" and -1 gives "Key -1".
    return QStringLiteral("Key %1").arg(keyCode);
}

} // namespace quorvel
