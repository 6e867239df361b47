// What only the recorder and the editor's widgets show: keys arriving as window events with
// native scan codes, the keys a dialog would otherwise take, and the editor's buttons.
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "ui/shell/HotkeyActionRow.h"
#include "ui/shell/HotkeySettingsModel.h"
#include "ui/shell/HotkeySettingsSheet.h"
#include "ui/shell/KeyPillView.h"
#include "ui/shell/KeyRecorderView.h"
#include "ui/support/WidgetTest.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace quorvel {
namespace {

using C = HotkeyConfiguration;
using test::WidgetTest;

// X11 keycodes of a PC keyboard.
constexpr quint32 altLeft = 64, altRight = 108, space = 65, controlLeft = 37, shiftLeft = 50, f5 = 71,
                  escape = 9, capsLock = 66, keyA = 38, tab = 23, enter = 36, printScreen = 107;

// Key symbols (what X11 reports as the event's native virtual key) of the modifier keys.
constexpr quint32 symShiftL = 0xffe1, symControlL = 0xffe3, symCapsLock = 0xffe5, symAltL = 0xffe9,
                  symAltR = 0xffea, symSuperL = 0xffeb, symLevel3Shift = 0xfe03;

// The symbol of a modifier key's scan code on a US map; ordinary keys are read by scan code.
quint32 usSymbol(quint32 scanCode) {
    // Only the five modifier scan codes have a symbol here. Any other scan code yields 0, so the
    // event carries no native virtual key and the recorder can only go by its scan code, as the
    // comment above says ordinary keys are read.
    switch (scanCode) {
    case altLeft:
        return symAltL;
    case altRight:
        return symAltR;
    case controlLeft:
        return symControlL;
    case shiftLeft:
        return symShiftL;
    case capsLock:
        return symCapsLock;
    default:
        return 0;
    }
}

// One synthetic key event. symbol defaults to usSymbol(scanCode), which works because scanCode is
// declared, and so initialised, before symbol. An aggregate initialiser that stops before symbol
// therefore still gets the US-map value.
struct Key {
    bool press;
    quint32 scanCode;
    int qtKey;
    Qt::KeyboardModifiers qtModifiers = Qt::NoModifier;
    bool autoRepeat = false;
    quint32 symbol = usSymbol(scanCode);
};
// A press carrying the US-map symbol of its scan code. Setting repeat marks it as auto-repeat,
// which the table expects the recorder to ignore.
Key down(quint32 scanCode, int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool repeat = false) {
    return {true, scanCode, qtKey, modifiers, repeat};
}
// A key whose symbol is not the US map's (another layout, or a map option).
Key downAs(quint32 scanCode, quint32 symbol, int qtKey) {
    // Naming the symbol here overrides usSymbol's default, so the same physical key can model a
    // remapped layout, such as left Alt reporting Super.
    return {true, scanCode, qtKey, Qt::NoModifier, false, symbol};
}
Key up(quint32 scanCode, int qtKey, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // A release with the US-map symbol; in the table no release ever yields a signal.
    return {false, scanCode, qtKey, modifiers, false};
}

void send(QWidget* target, const Key& key) {
    // The scan code travels as the event's native scan code and the symbol as its native virtual
    // key, with native modifiers 0 and no text. sendEvent delivers it synchronously, so any
    // captured or cancelled signal has fired before send returns.
    QKeyEvent event(key.press ? QEvent::KeyPress : QEvent::KeyRelease, key.qtKey, key.qtModifiers,
                    key.scanCode, key.symbol, 0, QString(), key.autoRepeat);
    QApplication::sendEvent(target, &event);
}

// What a recorder said: a shortcut, or "cancel".
using Said = std::variant<C, QString>;

class KeyRecorderTest : public WidgetTest {
protected:
    // The lambdas hold said by reference. The disconnect removes every connection from the
    // recorder's signals, not only these two, so no later key can push into the vector after it is
    // gone. Signals come back in emission order, which is the order the table's said lists compare
    // against.
    std::vector<Said> record(KeyRecorderView& recorder, const std::vector<Key>& keys) {
        std::vector<Said> said;
        QObject::connect(&recorder, &KeyRecorderView::captured,
                         [&](const C& config) { said.push_back(config); });
        QObject::connect(&recorder, &KeyRecorderView::cancelled,
                         [&] { said.push_back(QStringLiteral("cancel")); });
        for (const Key& key : keys)
            send(&recorder, key);
        QObject::disconnect(&recorder, nullptr, nullptr, nullptr);
        return said;
    }
};

TEST_F(KeyRecorderTest, CaptureTable) {
    // A key code of -1 with one flag is a shortcut of a modifier alone, as in the Command case
    // below. A modifier press is reported at once, and a later key adds a second, combined signal.
    const C altAlone{-1, C::optionFlag, QStringLiteral("Option")};
    const C ctrlAlone{-1, C::controlFlag, QStringLiteral("Control")};
    const struct Case {
        const char* name;
        std::vector<Key> keys;
        std::vector<Said> said;
    } cases[] = {
        {"Alt alone, on its press", {down(altLeft, Qt::Key_Alt)}, {altAlone}},
        {"Alt + Space: Alt first, then the combination",
         {down(altLeft, Qt::Key_Alt), down(space, Qt::Key_Space, Qt::AltModifier)},
         {altAlone, C{49, C::optionFlag, QStringLiteral("Option + Space")}}},
        {"Ctrl alone, captured on its press", {down(controlLeft, Qt::Key_Control)}, {ctrlAlone}},
        {"Shift pressed while Ctrl is held gives nothing more",
         {down(controlLeft, Qt::Key_Control), down(shiftLeft, Qt::Key_Shift, Qt::ControlModifier)},
         {ctrlAlone}},
        {"then a key gives the combination of both",
         {down(controlLeft, Qt::Key_Control), down(shiftLeft, Qt::Key_Shift, Qt::ControlModifier),
          down(keyA, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier)},
         {ctrlAlone, C{0, C::controlFlag | C::shiftFlag, QStringLiteral("Control + Shift + A")}}},
        {"releases give nothing",
         {up(space, Qt::Key_Space), up(altLeft, Qt::Key_Alt), up(controlLeft, Qt::Key_Control)},
         {}},
        {"a released modifier no longer counts",
         {down(altLeft, Qt::Key_Alt), up(altLeft, Qt::Key_Alt), down(f5, Qt::Key_F5)},
         {altAlone, C{96, 0, QStringLiteral("F5")}}},
        {"bare F5", {down(f5, Qt::Key_F5)}, {C{96, 0, QStringLiteral("F5")}}},
        {"Escape cancels", {down(escape, Qt::Key_Escape)}, {QStringLiteral("cancel")}},
        {"Escape with Alt held still cancels",
         {down(altLeft, Qt::Key_Alt), down(escape, Qt::Key_Escape, Qt::AltModifier)},
         {altAlone, QStringLiteral("cancel")}},
        {"Caps Lock is ignored, also as a modifier",
         {down(capsLock, Qt::Key_CapsLock), up(capsLock, Qt::Key_CapsLock), down(keyA, Qt::Key_A)},
         {C{0, 0, QStringLiteral("A")}}},
        {"right Alt is Alt where the map says Alt_R, though Qt reads it as AltGr without the Alt flag",
         {down(altRight, Qt::Key_AltGr)},
         {altAlone}},
        {"AltGr of a German or French map is no modifier and gives nothing; the key it shifts is bare",
         {downAs(altRight, symLevel3Shift, Qt::Key_AltGr), down(keyA, Qt::Key_A)},
         {C{0, 0, QStringLiteral("A")}}},
        {"a map that swaps Alt and Super: the key left of Space is Super",
         {downAs(altLeft, symSuperL, Qt::Key_Super_L)},
         {C{-1, C::commandFlag, QStringLiteral("Command")}}},
        {"Caps Lock as Control (ctrl:nocaps) is Control",
         {downAs(capsLock, symControlL, Qt::Key_Control)},
         {ctrlAlone}},
        {"auto-repeat gives nothing", {down(f5, Qt::Key_F5, Qt::NoModifier, true)}, {}},
        {"a key the bindings cannot name gives nothing", {down(printScreen, Qt::Key_Print)}, {}},
        {"an event without a scan code gives nothing", {down(0, Qt::Key_A)}, {}},
    };
    // Each case gets a fresh recorder, so modifiers held at the end of one case cannot leak into
    // the next. SCOPED_TRACE puts the case's name on any failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KeyRecorderView recorder;
        EXPECT_EQ(record(recorder, c.keys), c.said);
    }
}

TEST_F(KeyRecorderTest, ModifiersHeldWhenTheRecorderLosesTheKeyboardAreForgotten) {
    QWidget window;
    auto* recorder = new KeyRecorderView(&window);
    auto* other = new QPushButton(QStringLiteral("other"), &window);
    other->move(0, 40);
    show(window, 200, 100);
    recorder->setFocus();
    // Ctrl goes down but no release is ever sent. The focus round trip below is the only thing
    // that can make the recorder forget it.
    send(recorder, down(controlLeft, Qt::Key_Control));
    other->setFocus();
    recorder->setFocus();
    // The expected shortcut has no control flag, which shows the held Ctrl was dropped when the
    // focus left.
    EXPECT_EQ(record(*recorder, {down(f5, Qt::Key_F5)}), (std::vector<Said>{C{96, 0, QStringLiteral("F5")}}));
}

// Each sheet's model loads its bindings from a settings file in a temporary folder. Its save
// callback only counts calls, so saves tells how many times the model asked to persist.
class HotkeySheetTest : public WidgetTest {
protected:
    // This replaces and destroys any earlier sheet, so a reference returned by an earlier call
    // must not be used after the next one. settle lets the shown sheet lay out before a test
    // clicks it.
    HotkeySettingsSheet& openSheet() {
        auto model = std::make_unique<HotkeySettingsModel>(HotkeyBindingStore::load(defaults), defaults,
                                                           [this](const HotkeyBindingStore&) { ++saves; });
        sheet = std::make_unique<HotkeySettingsSheet>(std::move(model));
        sheet->show();
        settle();
        return *sheet;
    }

    KeyRecorderView* recorderOf(HotkeyAction action) {
        // A row's object name is "hotkeyRow_" plus the action's raw value. For
        // HotkeyAction::commandMode that is "hotkeyRow_commandMode", the same row the Tab test
        // fetches by hand.
        return sheet->findChild<HotkeyActionRow*>(QStringLiteral("hotkeyRow_") + hotkeyActionRawValue(action))
            ->recorder();
    }

    QPushButton* button(QWidget* in, const char* name) {
        return in->findChild<QPushButton*>(QString::fromLatin1(name));
    }

    // dir is declared first so its path exists when defaults opens its file. sheet comes after
    // both, so it is destroyed before them.
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.conf"))};
    std::unique_ptr<HotkeySettingsSheet> sheet;
    int saves = 0;
};

TEST_F(HotkeySheetTest, TabReturnAndEscapeReachTheRecorderAndEscapeDoesNotCloseTheDialog) {
    HotkeySettingsSheet& editor = openSheet();
    auto* row = editor.findChild<HotkeyActionRow*>(QStringLiteral("hotkeyRow_commandMode"));
    QTest::mouseClick(button(row, "editShortcutButton"), Qt::LeftButton);
    settle();
    KeyRecorderView* recorder = recorderOf(HotkeyAction::commandMode);
    ASSERT_TRUE(recorder->isVisible());
    EXPECT_TRUE(recorder->hasFocus());

    // In a dialog Tab would move the focus. Here it must reach the recorder and become a bare Tab
    // shortcut with no flags.
    send(recorder, down(tab, Qt::Key_Tab));
    EXPECT_EQ(editor.model().binding(HotkeyAction::commandMode).configs.first(),
              (C{48, 0, QStringLiteral("Tab")}));
    EXPECT_TRUE(editor.isVisible());

    // Each capture ends recording, so the slot with index 0 is re-armed before each key. That is
    // the slot configs.first() reads back.
    editor.model().startRecording(HotkeyAction::commandMode, 0);
    settle();
    send(recorder, down(enter, Qt::Key_Return));
    EXPECT_EQ(editor.model().binding(HotkeyAction::commandMode).configs.first().keyCode, 36);
    EXPECT_TRUE(editor.isVisible()) << "Return pressed no button";

    editor.model().startRecording(HotkeyAction::commandMode, 0);
    settle();
    // Escape cancels only the capture. recordingAction is empty afterwards, the dialog stays open,
    // and saves is still 0 because a capture changes the model without calling the save callback.
    send(recorder, down(escape, Qt::Key_Escape));
    settle();
    EXPECT_FALSE(editor.model().recordingAction());
    EXPECT_TRUE(editor.isVisible()) << "Escape ended the capture, not the dialog";
    EXPECT_EQ(saves, 0);
}

TEST_F(HotkeySheetTest, AConflictKeepsTheRowCapturingWithItsWarning) {
    HotkeySettingsSheet& editor = openSheet();
    auto* row = editor.findChild<HotkeyActionRow*>(QStringLiteral("hotkeyRow_handsFree"));
    QTest::mouseClick(button(row, "addShortcutButton"), Qt::LeftButton);
    settle();
    // A bare Alt makes the row show its conflict warning. The recorder stays visible and the add
    // button stays hidden, so the row is still waiting for a key.
    send(recorderOf(HotkeyAction::handsFree), down(altLeft, Qt::Key_Alt));
    settle();
    auto* warning = row->findChild<QWidget*>(QStringLiteral("conflictWarning"));
    EXPECT_TRUE(warning->isVisible());
    EXPECT_TRUE(recorderOf(HotkeyAction::handsFree)->isVisible());
    EXPECT_FALSE(button(row, "addShortcutButton")->isVisible());

    // Alt+F5 is accepted. The warning and recorder go away, and a pill named keyPill_1 shows the
    // parts as "Alt" and "F5".
    send(recorderOf(HotkeyAction::handsFree), down(f5, Qt::Key_F5, Qt::AltModifier));
    settle();
    EXPECT_FALSE(warning->isVisible());
    EXPECT_FALSE(recorderOf(HotkeyAction::handsFree)->isVisible());
    auto* pill = row->findChild<KeyPillView*>(QStringLiteral("keyPill_1"));
    ASSERT_NE(pill, nullptr);
    EXPECT_EQ(pill->texts(), (QStringList{"Alt", "F5"}));
}

TEST_F(HotkeySheetTest, ResetThenCancelWritesNothingAndSaveWritesAndCloses) {
    // The stored bindings are made to differ from the defaults, a bare F5 for push-to-talk, so a
    // reset is an observable change. The raw bytes are kept so the cancelled sheet can be checked
    // to have written nothing at all.
    HotkeyBindingStore stored = HotkeyBindingStore::defaults();
    stored.bindings[HotkeyAction::pushToTalk].configs = {C{96, 0, QStringLiteral("F5")}};
    stored.save(defaults);
    const QByteArray before = *defaults.dataValue(SettingsKeys::hotkeyBindings);

    HotkeySettingsSheet& first = openSheet();
    QTest::mouseClick(button(&first, "resetToDefaultButton"), Qt::LeftButton);
    QTest::mouseClick(button(&first, "cancelButton"), Qt::LeftButton);
    EXPECT_FALSE(first.isVisible());
    EXPECT_EQ(first.result(), QDialog::Rejected);
    EXPECT_EQ(defaults.dataValue(SettingsKeys::hotkeyBindings), before);

    // The second sheet destroys the first. Only this Save calls the callback, so saves is 1 over
    // both sheets, and loading again gives exactly the defaults.
    HotkeySettingsSheet& second = openSheet();
    QTest::mouseClick(button(&second, "resetToDefaultButton"), Qt::LeftButton);
    QTest::mouseClick(button(&second, "saveButton"), Qt::LeftButton);
    EXPECT_FALSE(second.isVisible());
    EXPECT_EQ(second.result(), QDialog::Accepted);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(HotkeyBindingStore::load(defaults), HotkeyBindingStore::defaults());
}

} // namespace
} // namespace quorvel
