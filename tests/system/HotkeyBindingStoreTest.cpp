/*
 * Checks how HotkeyBindingStore loads, saves and migrates the hotkey bindings kept in UserDefaults
 * as JSON bytes. The stored value is an object whose "bindings" array alternates an action name
 * string with that action's binding object. Each valid stored binding replaces its default whole,
 * while any malformed value makes load return all defaults and leaves the stored bytes as they
 * were. The file also covers display strings built from key codes and modifier masks, conflict
 * lookup among enabled bindings, and the one-time move of the earlier hands-free default.
 */
#include "system/HotkeyBindingStore.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {
// Taken from HotkeyConfiguration so that the tests combine modifier bits exactly as the store
// does.
constexpr std::uint64_t option = HotkeyConfiguration::optionFlag;
constexpr std::uint64_t command = HotkeyConfiguration::commandFlag;
constexpr std::uint64_t control = HotkeyConfiguration::controlFlag;

class HotkeyBindingStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Each test gets its own settings file in a fresh temporary directory, so stored values never
    // carry over from one test to the next.
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.conf"))};
};

// Builds a stored value holding one disabled Escape binding. actionKey is the string before the
// object and actionField is the object's "action" member, so a caller can break either one on its
// own.
QByteArray cancelOnlyDisabled(const char* actionKey = "cancel", const char* actionField = "cancel") {
    return QByteArray(R"({"bindings":[")") + actionKey + R"(",{"action":")" + actionField +
           R"(","configs":[{"keyCode":53,"modifiers":0,"displayName":"Escape"}],"isEnabled":false}]})";
}
} // namespace

TEST_F(HotkeyBindingStoreTest, DefaultsAreTheFiveDocumentedBindings) {
    const HotkeyBindingStore store = HotkeyBindingStore::load(defaults);
    EXPECT_EQ(store, HotkeyBindingStore::defaults());
    ASSERT_EQ(store.bindings.size(), 5u);
    // Key code -1 marks a modifier-only binding, here push-to-talk on Option alone. 0xC0000 is
    // control|option and 0x180000 is command|option.
    const std::vector<std::tuple<HotkeyAction, std::int64_t, std::uint64_t, QString>> expected{
        {HotkeyAction::pushToTalk, -1, 0x80000, QStringLiteral("Option")},
        {HotkeyAction::handsFree, 49, 0xC0000, QStringLiteral("Control + Option + Space")},
        {HotkeyAction::commandMode, 24, 0x80000, QStringLiteral("Option + =")},
        {HotkeyAction::pasteLastTranscript, 9, 0x180000, QStringLiteral("Command + Option + V")},
        {HotkeyAction::cancel, 53, 0, QStringLiteral("Escape")},
    };
    for (const auto& [action, keyCode, modifiers, name] : expected) {
        const HotkeyBinding& binding = store.bindings.at(action);
        EXPECT_EQ(binding.action, action);
        EXPECT_TRUE(binding.isEnabled);
        ASSERT_EQ(binding.configs.size(), 1);
        EXPECT_EQ(binding.configs[0], (HotkeyConfiguration{keyCode, modifiers, name}));
    }
}

TEST_F(HotkeyBindingStoreTest, StoredBindingReplacesItsDefaultWholeAndOthersStay) {
    // Only cancel is stored, so the other four bindings must still come from the defaults.
    defaults.setValue(SettingsKeys::hotkeyBindings, cancelOnlyDisabled());
    const HotkeyBindingStore store = HotkeyBindingStore::load(defaults);
    HotkeyBindingStore expected = HotkeyBindingStore::defaults();
    expected.bindings[HotkeyAction::cancel].isEnabled = false;
    EXPECT_EQ(store, expected);
}

TEST_F(HotkeyBindingStoreTest, MalformedValueGivesDefaultsAndStaysUntouched) {
    // Each case breaks a single rule of the format, and the whole value is rejected, not only the
    // faulty binding.
    const std::vector<std::pair<const char*, QByteArray>> cases{
        {"not JSON", "{\"bindings\":["},
        {"top level is an array", "[]"},
        {"no bindings member", "{}"},
        {"unknown action in the action field", cancelOnlyDisabled("cancel", "Cancel")},
        {"unknown action as the key", cancelOnlyDisabled("stop", "cancel")},
        {"odd-length array", R"({"bindings":["cancel"]})"},
        {"binding without isEnabled",
         R"({"bindings":["cancel",{"action":"cancel","configs":[{"keyCode":53,"modifiers":0,"displayName":"Escape"}]}]})"},
        {"isEnabled of the wrong type",
         R"({"bindings":["cancel",{"action":"cancel","configs":[],"isEnabled":"false"}]})"},
        {"key code not an integer",
         R"({"bindings":["cancel",{"action":"cancel","configs":[{"keyCode":5.5,"modifiers":0,"displayName":"x"}],"isEnabled":true}]})"},
        {"negative modifiers",
         R"({"bindings":["cancel",{"action":"cancel","configs":[{"keyCode":53,"modifiers":-1,"displayName":"x"}],"isEnabled":true}]})"},
        {"configuration without displayName",
         R"({"bindings":["cancel",{"action":"cancel","configs":[{"keyCode":53,"modifiers":0}],"isEnabled":true}]})"},
        {"key that is not a string", R"({"bindings":[4,{"action":"cancel","configs":[],"isEnabled":true}]})"},
    };
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        defaults.setValue(SettingsKeys::hotkeyBindings, bytes);
        EXPECT_EQ(HotkeyBindingStore::load(defaults), HotkeyBindingStore::defaults());
        // After the failed load the stored value still reads back byte for byte.
        EXPECT_EQ(defaults.dataValue(SettingsKeys::hotkeyBindings), bytes);
    }
}

TEST_F(HotkeyBindingStoreTest, AStringValueIsNotStoredBindings) {
    // The same JSON stored as a QString, not as bytes, is not read as bindings.
    defaults.setValue(SettingsKeys::hotkeyBindings, QString::fromUtf8(cancelOnlyDisabled()));
    EXPECT_EQ(HotkeyBindingStore::load(defaults), HotkeyBindingStore::defaults());
}

TEST_F(HotkeyBindingStoreTest, DecodingKeepsEmptyConfigsIgnoresUnknownMembersAndTakesTheLaterPair) {
    // handsFree has empty configs and an extra "color" member. cancel appears twice with its
    // members in a different order, and the second pair's action field names pushToTalk.
    const QByteArray json = R"({"version":2,"bindings":[
        "handsFree",{"action":"handsFree","configs":[],"isEnabled":true,"color":"red"},
        "cancel",{"isEnabled":true,"configs":[{"displayName":"F1","modifiers":0,"keyCode":122}],"action":"cancel"},
        "cancel",{"action":"pushToTalk","configs":[{"keyCode":53,"modifiers":1048576,"displayName":"Command + Escape"}],"isEnabled":true}
    ]})";
    defaults.setValue(SettingsKeys::hotkeyBindings, json);
    const HotkeyBindingStore store = HotkeyBindingStore::load(defaults);
    EXPECT_TRUE(store.bindings.at(HotkeyAction::handsFree).configs.isEmpty());
    const HotkeyBinding& cancel = store.bindings.at(HotkeyAction::cancel);
    EXPECT_EQ(cancel.action, HotkeyAction::pushToTalk); // carried as stored; the entry's key rules
    EXPECT_EQ(cancel.configs,
              (QList<HotkeyConfiguration>{{53, command, QStringLiteral("Command + Escape")}}));
    // pushToTalk appears only inside an object, never as a key string, so its binding stays at the
    // default.
    EXPECT_EQ(store.bindings.at(HotkeyAction::pushToTalk),
              HotkeyBindingStore::defaults().bindings.at(HotkeyAction::pushToTalk));
}

TEST_F(HotkeyBindingStoreTest, SavedDefaultsRoundTripAsAlternatingPairs) {
    HotkeyBindingStore::defaults().save(defaults);
    EXPECT_EQ(HotkeyBindingStore::load(defaults), HotkeyBindingStore::defaults());

    const std::optional<QByteArray> bytes = defaults.dataValue(SettingsKeys::hotkeyBindings);
    ASSERT_TRUE(bytes);
    // The saved JSON is compact, and modifiers are written as plain decimal integers: 524288 is
    // 0x80000, option.
    EXPECT_FALSE(bytes->contains('\n'));
    EXPECT_TRUE(bytes->contains("\"modifiers\":524288"));
    const QJsonObject top = QJsonDocument::fromJson(*bytes).object();
    EXPECT_EQ(top.keys(), QStringList{QStringLiteral("bindings")});
    const QJsonArray pairs = top.value(QLatin1String("bindings")).toArray();
    // Five bindings make ten array entries. Each key string must equal the "action" member of the
    // object after it.
    ASSERT_EQ(pairs.size(), 10);
    for (qsizetype i = 0; i < pairs.size(); i += 2) {
        EXPECT_TRUE(pairs.at(i).isString());
        EXPECT_EQ(pairs.at(i + 1).toObject().value(QLatin1String("action")).toString(),
                  pairs.at(i).toString());
    }
}

// Stored bindings still on the earlier hands-free default, Alt + Space, move to today's once.
TEST_F(HotkeyBindingStoreTest, AStoredHandsFreeBindingOnTheEarlierDefaultMovesOnce) {
    const HotkeyConfiguration earlier = HotkeyBindingStore::earlierHandsFreeDefault();
    const HotkeyConfiguration today =
        HotkeyBindingStore::defaults().bindings.at(HotkeyAction::handsFree).configs[0];
    // Same key code and modifiers as the earlier default but a different display name, so the
    // migration compares the display name as well.
    const HotkeyConfiguration renamed{49, option, QStringLiteral("Alt + Space")};
    const HotkeyConfiguration own{49, command, QStringLiteral("Command + Space")};
    const HotkeyConfiguration todaysElsewhere{49, control | option,
                                              QStringLiteral("Control + Option + Space")};
    struct Case {
        const char* name;
        QList<HotkeyConfiguration> handsFree;
        bool enabled;
        std::optional<HotkeyConfiguration> commandMode; // another stored binding, disabled
        QList<HotkeyConfiguration> expected;
    };
    // Only a binding made of exactly the earlier default moves, and then only if no other stored
    // binding, enabled or not, already holds today's shortcut.
    const std::vector<Case> cases{
        {"the earlier default moves", {earlier}, true, std::nullopt, {today}},
        {"a switched-off binding moves and stays off", {earlier}, false, std::nullopt, {today}},
        {"the user's own shortcut stays", {own}, true, std::nullopt, {own}},
        {"a second shortcut beside the earlier default stays",
         {earlier, own},
         true,
         std::nullopt,
         {earlier, own}},
        {"the same keys under another name stay", {renamed}, true, std::nullopt, {renamed}},
        {"no move onto a shortcut another binding holds, even switched off",
         {earlier},
         true,
         todaysElsewhere,
         {earlier}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the flag lets each case run the migration as if for the first time.
        defaults.remove(SettingsKeys::handsFreeDefaultMigrated);
        HotkeyBindingStore stored = HotkeyBindingStore::defaults();
        stored.bindings[HotkeyAction::handsFree] = {HotkeyAction::handsFree, c.handsFree, c.enabled};
        if (c.commandMode)
            stored.bindings[HotkeyAction::commandMode] = {HotkeyAction::commandMode, {*c.commandMode}, false};
        stored.save(defaults);

        HotkeyBindingStore::migrateHandsFreeDefaultIfNeeded(defaults);
        HotkeyBindingStore expected = stored;
        expected.bindings[HotkeyAction::handsFree].configs = c.expected;
        EXPECT_EQ(HotkeyBindingStore::load(defaults), expected);
        // The flag is set whether or not the binding moved.
        EXPECT_TRUE(defaults.boolValue(SettingsKeys::handsFreeDefaultMigrated));

        // Once only: a later return to the earlier default is the user's choice.
        stored.bindings[HotkeyAction::handsFree].configs = {earlier};
        stored.save(defaults);
        // The flag is now set, so this second run leaves the earlier default in place.
        HotkeyBindingStore::migrateHandsFreeDefaultIfNeeded(defaults);
        EXPECT_EQ(HotkeyBindingStore::load(defaults).bindings.at(HotkeyAction::handsFree).configs,
                  QList<HotkeyConfiguration>{earlier});
    }

    // Nothing stored: nothing is written but the flag.
    QTemporaryDir empty;
    UserDefaults fresh{empty.filePath(QStringLiteral("defaults.conf"))};
    // With no stored bindings the migration writes only the flag and does not save defaults.
    HotkeyBindingStore::migrateHandsFreeDefaultIfNeeded(fresh);
    EXPECT_FALSE(fresh.hasStoredValue(SettingsKeys::hotkeyBindings));
    EXPECT_TRUE(fresh.boolValue(SettingsKeys::handsFreeDefaultMigrated));
}

TEST(HotkeyConfigurationTest, DisplayStringsAndKeyNames) {
    // Modifier names come in a fixed order, Control, Option, Shift, Command, whatever the bit
    // values are: 0x180000 prints as "Option + Command". Caps lock (0x10000) and 0x100 add
    // nothing. A code with no name prints as "Key n". A negative code with no modifiers gives an
    // empty string.
    const std::vector<std::tuple<std::int64_t, std::uint64_t, QString>> cases{
        {49, 0x80000, QStringLiteral("Option + Space")},
        {9, 0x180000, QStringLiteral("Option + Command + V")},
        {-1, 0xC0000, QStringLiteral("Control + Option")},
        {27, 0, QStringLiteral("Key 27")},
        {-1, 0, QString()},
        {0, 0x1E0000 | 0x10000 | 0x100, QStringLiteral("Control + Option + Shift + Command + A")},
        {122, 0x20000, QStringLiteral("Shift + F1")},
        {24, 0, QStringLiteral("=")},
        {123, 0, QStringLiteral("Key 123")},
        {-5, 0, QString()},
    };
    for (const auto& [keyCode, modifiers, expected] : cases)
        EXPECT_EQ(HotkeyConfiguration::displayString(keyCode, modifiers), expected)
            << keyCode << " " << modifiers;
    // keyName names a negative code as "Key -5", although displayString gives nothing for the same
    // code without modifiers.
    EXPECT_EQ(HotkeyConfiguration::keyName(-5), QStringLiteral("Key -5"));
    EXPECT_EQ(HotkeyConfiguration::keyName(53), QStringLiteral("Escape"));
    EXPECT_EQ(HotkeyConfiguration::keyName(22), QStringLiteral("6"));
}

TEST(HotkeyBindingStoreConflictTest, FindsOtherEnabledActionsWithExactlyTheseBits) {
    HotkeyBindingStore store = HotkeyBindingStore::defaults();
    // The action being edited is left out of the search, so its own shortcut is no conflict.
    EXPECT_EQ(store.conflictingAction(49, control | option, HotkeyAction::handsFree), std::nullopt);
    EXPECT_EQ(store.conflictingAction(49, control | option, HotkeyAction::cancel), HotkeyAction::handsFree);
    // A conflict needs exactly the same bits. Adding 0x100 or dropping control removes it.
    EXPECT_EQ(store.conflictingAction(49, control | option | 0x100, HotkeyAction::cancel), std::nullopt);
    EXPECT_EQ(store.conflictingAction(49, option, HotkeyAction::cancel), std::nullopt);
    // Key code -1 with option matches push-to-talk's modifier-only binding.
    EXPECT_EQ(store.conflictingAction(-1, option, HotkeyAction::cancel), HotkeyAction::pushToTalk);
    store.bindings[HotkeyAction::handsFree].isEnabled = false;
    EXPECT_EQ(store.conflictingAction(49, control | option, HotkeyAction::handsFree), std::nullopt);
    // Once hands-free is disabled, its shortcut conflicts with nothing.
    EXPECT_EQ(store.conflictingAction(49, control | option, HotkeyAction::cancel), std::nullopt);
}

TEST(HotkeyActionTest, RawValuesAreCaseNamesAndCaseSensitive) {
    // Every action survives a round trip through its raw value.
    for (const HotkeyAction action : allHotkeyActions)
        EXPECT_EQ(hotkeyActionFromRawValue(hotkeyActionRawValue(action)), action);
    EXPECT_EQ(hotkeyActionRawValue(HotkeyAction::pasteLastTranscript), QStringLiteral("pasteLastTranscript"));
    // Raw values are the exact case names: other capitalisation or an empty string gives nullopt.
    EXPECT_EQ(hotkeyActionFromRawValue(u"PushToTalk"), std::nullopt);
    EXPECT_EQ(hotkeyActionFromRawValue(u""), std::nullopt);
}
