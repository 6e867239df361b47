// The shortcut editor's rules without a display: capturing into the working copy, conflicts,
// removal, reset, Save, what another program holds, and the key caps of a shortcut.
#include "ui/shell/HotkeySettingsModel.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "ui/shell/KeyPillModel.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using C = HotkeyConfiguration;
// Short aliases for the three actions these tests edit most.
constexpr auto ptt = HotkeyAction::pushToTalk;
constexpr auto handsFree = HotkeyAction::handsFree;
constexpr auto commandMode = HotkeyAction::commandMode;

// A shortcut of the Option modifier on its own, as modifierOnlyKeyCode marks it. It is
// push-to-talk's default, which the conflict cases below rely on.
C alt() {
    return {C::modifierOnlyKeyCode, C::optionFlag, QStringLiteral("Option")};
}
// The default hands-free shortcut.
C ctrlAltSpace() {
    // Displayed as "Control + Option + Space".
    return {49, C::controlFlag | C::optionFlag, QStringLiteral("Control + Option + Space")};
}
// A key with no modifiers, free in the defaults.
C f5() {
    return {96, 0, QStringLiteral("F5")};
}
// A shortcut no default binding holds, used for adding and for the missing command-mode binding.
C ctrlK() {
    return {40, C::controlFlag, QStringLiteral("Control + K")};
}

// Each test gets a fresh temporary settings file. open() builds a new editor whose save callback
// records each saved store.
class HotkeySettingsModelTest : public ::testing::Test {
protected:
    // Each call replaces model and destroys the previous editor, so a reference returned by an
    // earlier call must not be used afterwards.
    HotkeySettingsModel& open(HotkeyBindingStore store = HotkeyBindingStore::defaults()) {
        model = std::make_unique<HotkeySettingsModel>(
            std::move(store), defaults,
            [this](const HotkeyBindingStore& saved) { savedStores.push_back(saved); });
        return *model;
    }

    // dir is declared before defaults because members initialise in declaration order and defaults
    // uses dir's path.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.conf"))};
    std::unique_ptr<HotkeySettingsModel> model;
    std::vector<HotkeyBindingStore> savedStores;
};

TEST_F(HotkeySettingsModelTest, CaptureTable) {
    // Three variants of the defaults: push-to-talk disabled, hands-free with two shortcuts, and
    // command mode with no binding at all.
    HotkeyBindingStore pttDisabled = HotkeyBindingStore::defaults();
    pttDisabled.bindings[ptt].isEnabled = false;
    HotkeyBindingStore twoForHandsFree = HotkeyBindingStore::defaults();
    twoForHandsFree.bindings[handsFree].configs.append(ctrlK());
    HotkeyBindingStore withoutCommandMode = HotkeyBindingStore::defaults();
    withoutCommandMode.bindings.erase(commandMode);

    // In each case the index is -1 to append, in range to replace, or past the end to append as
    // well.
    const struct Case {
        const char* name;
        HotkeyBindingStore store;
        HotkeyAction action;
        int index;
        C captured;
        QList<C> expectedConfigs; ///< of `action` afterwards
        std::optional<QString> warning;
    } cases[] = {
        {"conflict with an enabled other action",
         HotkeyBindingStore::defaults(),
         handsFree,
         -1,
         alt(),
         {ctrlAltSpace()},
         QStringLiteral("Already used by Push to Talk")},
        {"conflict names the holder",
         HotkeyBindingStore::defaults(),
         ptt,
         0,
         ctrlAltSpace(),
         {alt()},
         QStringLiteral("Already used by Hands-Free Mode")},
        {"a disabled binding is no conflict",
         pttDisabled,
         handsFree,
         -1,
         alt(),
         {ctrlAltSpace(), alt()},
         std::nullopt},
        {"the same action's own shortcut is appended again",
         HotkeyBindingStore::defaults(),
         ptt,
         -1,
         alt(),
         {alt(), alt()},
         std::nullopt},
        {"replace at an index", twoForHandsFree, handsFree, 1, f5(), {ctrlAltSpace(), f5()}, std::nullopt},
        {"index 0 replaces the first",
         HotkeyBindingStore::defaults(),
         handsFree,
         0,
         f5(),
         {f5()},
         std::nullopt},
        {"-1 appends",
         HotkeyBindingStore::defaults(),
         handsFree,
         -1,
         f5(),
         {ctrlAltSpace(), f5()},
         std::nullopt},
        {"an index past the end appends",
         HotkeyBindingStore::defaults(),
         handsFree,
         5,
         f5(),
         {ctrlAltSpace(), f5()},
         std::nullopt},
        {"an action without a binding gets an enabled one",
         withoutCommandMode,
         commandMode,
         0,
         ctrlK(),
         {ctrlK()},
         std::nullopt},
        {"the same key with other modifiers is free",
         HotkeyBindingStore::defaults(),
         commandMode,
         0,
         C{49, C::controlFlag, QStringLiteral("Control + Space")},
         {C{49, C::controlFlag, QStringLiteral("Control + Space")}},
         std::nullopt},
    };
    // Each case opens a new editor, so the cases do not carry state into one another.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HotkeySettingsModel& editor = open(c.store);
        // A capture counts only after startRecording has named the action and the slot.
        editor.startRecording(c.action, c.index);
        editor.handleCapture(c.captured);
        EXPECT_EQ(editor.binding(c.action).configs, c.expectedConfigs);
        // Every accepted or refused capture leaves the action enabled, including the newly created
        // command-mode binding.
        EXPECT_TRUE(editor.binding(c.action).isEnabled);
        EXPECT_EQ(editor.conflictWarning(), c.warning);
        // A refused capture keeps the row capturing for the next press; an accepted one ends it.
        EXPECT_EQ(editor.isCapturing(c.action), c.warning.has_value());
        // Captures change only the working copy. The settings file gains the key only on Save.
        EXPECT_FALSE(defaults.hasStoredValue(SettingsKeys::hotkeyBindings))
            << "nothing is stored before Save";
    }
}

// A refused press keeps the capture open, so the next free press is taken without a new
// startRecording.
TEST_F(HotkeySettingsModelTest, ARefusedPressThenAFreeOneIsRecordedAndTheWarningGoes) {
    HotkeySettingsModel& editor = open();
    editor.startRecording(handsFree, 0);
    editor.handleCapture(alt());
    ASSERT_TRUE(editor.conflictWarning());
    editor.handleCapture(C{49, C::optionFlag | C::shiftFlag, QStringLiteral("Option + Shift + Space")});
    EXPECT_FALSE(editor.conflictWarning());
    // With the press accepted, no action is being recorded any more.
    EXPECT_FALSE(editor.recordingAction());
    EXPECT_EQ(editor.binding(handsFree).configs.first().modifiers, C::optionFlag | C::shiftFlag);
}

TEST_F(HotkeySettingsModelTest, RemovalNeedsASecondShortcutAndTheAddButtonStopsAtThree) {
    HotkeySettingsModel& editor = open();
    // With a single shortcut, no remove is offered, and removeConfig(0) leaves the list as it was.
    EXPECT_FALSE(editor.offersRemove(handsFree));
    editor.removeConfig(0, handsFree);
    EXPECT_EQ(editor.binding(handsFree).configs, QList<C>{ctrlAltSpace()}) << "never left without shortcuts";

    // Appending F5 gives hands-free two shortcuts.
    editor.startRecording(handsFree, -1);
    editor.handleCapture(f5());
    // Starting a second capture hides the add button until the press comes in.
    editor.startRecording(handsFree, -1);
    EXPECT_FALSE(editor.offersAdd(handsFree)) << "not while capturing";
    // After this capture hands-free holds three shortcuts: Control + Option + Space, F5 and
    // Control + K.
    editor.handleCapture(ctrlK());
    EXPECT_FALSE(editor.offersAdd(handsFree)) << "three shortcuts";
    EXPECT_TRUE(editor.offersRemove(handsFree));
    // The index comes first and the action second; index 1 removes F5.
    editor.removeConfig(1, handsFree);
    EXPECT_EQ(editor.binding(handsFree).configs, (QList<C>{ctrlAltSpace(), ctrlK()}));
    EXPECT_TRUE(editor.offersAdd(handsFree));
}

TEST_F(HotkeySettingsModelTest, ResetThenCancelLeavesTheStoredBindingsUntouched) {
    HotkeyBindingStore stored = HotkeyBindingStore::defaults();
    stored.bindings[ptt].configs = {f5()};
    stored.save(defaults);
    // Keeps the stored bytes so they can be compared after the editor is cancelled.
    const QByteArray before = *defaults.dataValue(SettingsKeys::hotkeyBindings);

    HotkeySettingsModel& editor = open(HotkeyBindingStore::load(defaults));
    editor.startRecording(handsFree, 0);
    // Reset replaces the whole working copy with the defaults and also ends the capture in
    // progress.
    editor.resetToDefaults();
    EXPECT_EQ(editor.store(), HotkeyBindingStore::defaults());
    EXPECT_FALSE(editor.recordingAction());
    // Destroying the editor without calling save() stands for Cancel.
    model.reset(); // Cancel: the editor goes without Save

    EXPECT_EQ(defaults.dataValue(SettingsKeys::hotkeyBindings), before);
    EXPECT_TRUE(savedStores.empty());
}

TEST_F(HotkeySettingsModelTest, SaveWritesThenCallsBackOnceAndKeepsADisabledBindingDisabled) {
    HotkeyBindingStore stored = HotkeyBindingStore::defaults();
    stored.bindings[commandMode].isEnabled = false;
    HotkeySettingsModel& editor = open(stored);
    int closes = 0;
    // The first connection only counts how often closeRequested is emitted.
    QObject::connect(&editor, &HotkeySettingsModel::closeRequested, [&] { ++closes; });
    editor.startRecording(commandMode, 0);
    editor.handleCapture(ctrlK());
    // This second handler runs during the emit, so it proves the bindings are already in the
    // settings file when listeners hear of the Save.
    QObject::connect(&editor, &HotkeySettingsModel::closeRequested, [&] {
        // The bindings are written before anyone hears of the Save.
        EXPECT_EQ(HotkeyBindingStore::load(defaults), editor.store());
    });
    editor.save();
    // A second Save neither calls the callback nor emits again.
    editor.save();

    ASSERT_EQ(savedStores.size(), 1u);
    EXPECT_EQ(closes, 1);
    const HotkeyBindingStore reloaded = HotkeyBindingStore::load(defaults);
    EXPECT_EQ(reloaded, savedStores.front());
    // Capturing into a disabled binding and saving keeps it disabled, while the new shortcut is
    // still stored.
    EXPECT_FALSE(reloaded.bindings.at(commandMode).isEnabled);
    EXPECT_EQ(reloaded.bindings.at(commandMode).configs, QList<C>{ctrlK()});
}

TEST_F(HotkeySettingsModelTest, TakenShortcutsAreMarkedByKeyAndModifiersAndOnlyGrabbedOnesAreAsked) {
    HotkeySettingsModel& editor = open();
    // Only the three shortcuts the program grabs are returned; Alt alone and Escape are not.
    const QList<C> grabbed = editor.grabbedShortcuts();
    EXPECT_EQ(grabbed.size(), 3) << "hands-free, command mode and paste; not Alt alone, not Escape";
    EXPECT_FALSE(grabbed.contains(alt()));

    // The taken list is compared by key code and modifiers only, so a different display name still
    // marks Control + Option + Space as taken.
    editor.setTakenShortcuts({C{49, C::controlFlag | C::optionFlag, QStringLiteral("another name")}});
    EXPECT_TRUE(editor.isTaken(ctrlAltSpace()));
    // The same key with Option alone differs in its modifiers, so it is not taken.
    EXPECT_FALSE(editor.isTaken(C{49, C::optionFlag, QString()}));
    EXPECT_FALSE(editor.isTaken(alt()));
}

// Caps are ordered Ctrl, Alt, Shift, Super, then the key, with option shown as Alt and command as
// Super. An unknown key code falls back to its display name, and key code -1 gives no caps.
TEST(KeyPillModel, CapsUseLinuxNamesInModifierOrderThenTheKey) {
    const struct {
        C config;
        QStringList caps;
    } cases[] = {
        {HotkeyBindingStore::defaults().bindings.at(ptt).configs.first(), {"Alt"}},
        {HotkeyBindingStore::defaults().bindings.at(HotkeyAction::cancel).configs.first(), {"Esc"}},
        {HotkeyBindingStore::defaults().bindings.at(HotkeyAction::pasteLastTranscript).configs.first(),
         {"Alt", "Super", "V"}},
        {C{36, C::commandFlag | C::shiftFlag | C::optionFlag | C::controlFlag, {}},
         {"Ctrl", "Alt", "Shift", "Super", "Enter"}},
        {C{500, 0, QStringLiteral("Key 500")}, {"Key 500"}},
        {C{-1, 0, {}}, {}},
    };
    // The display name identifies the failing case.
    for (const auto& c : cases)
        EXPECT_EQ(KeyPillModel::texts(c.config), c.caps) << c.config.displayName.toStdString();
}

} // namespace
} // namespace quorvel
