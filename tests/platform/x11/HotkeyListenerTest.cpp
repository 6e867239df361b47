// The shortcut listener against a real X server: keys typed on the server's own keyboard device,
// a text field of this process in front, and the application's own synthesized chords.
#include "HotkeyListenerFixture.h"

#include "platform/x11/X11UserInputHold.h"
#include "platform/x11/XTestKeySynthesizer.h"

#include "support/KeyboardLayout.h"

#include <QThread>
#include <QTimer>

#include <atomic>

// Xlib last: its macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {
// Another X client holding a key combination, through a core or an XI2 passive grab.
class OtherClientGrab {
public:
    enum class Kind { core, xi2 };

    OtherClientGrab(Kind kind, unsigned keycode, unsigned modifiers)
        : m_kind(kind)
        , m_keycode(keycode)
        , m_modifiers(modifiers) {
        m_display = XOpenDisplay(nullptr);
        const Window root = DefaultRootWindow(m_display);
        if (kind == Kind::core) {
            XGrabKey(m_display, static_cast<int>(keycode), modifiers, root, True, GrabModeAsync,
                     GrabModeAsync);
        } else {
            unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
            XISetMask(mask, XI_KeyPress);
            for (const int device : masterKeyboards()) {
                XIEventMask eventMask{device, sizeof mask, mask};
                XIGrabModifiers grabModifiers{static_cast<int>(modifiers), 0};
                XIGrabKeycode(m_display, device, static_cast<int>(keycode), root, XIGrabModeAsync,
                              XIGrabModeAsync, False, &eventMask, 1, &grabModifiers);
            }
        }
        XSync(m_display, False);
    }

    ~OtherClientGrab() { XCloseDisplay(m_display); }

private:
    std::vector<int> masterKeyboards() const {
        std::vector<int> ids;
        int count = 0;
        XIDeviceInfo* devices = XIQueryDevice(m_display, XIAllMasterDevices, &count);
        for (int i = 0; i < count; ++i) {
            if (devices[i].use == XIMasterKeyboard)
                ids.push_back(devices[i].deviceid);
        }
        XIFreeDeviceInfo(devices);
        return ids;
    }

    Kind m_kind;
    unsigned m_keycode;
    unsigned m_modifiers;
    Display* m_display = nullptr;
};

} // namespace

TEST_F(HotkeyListenerTest, AltHeldStartsPushToTalkAfterTheHoldAndMasksItsRelease) {
    keyboard.press("Alt_L");
    waitForDeliveries(1);
    EXPECT_EQ(deliveries, (Deliveries{D(ptt)}));
    keyboard.release("Alt_L");
    waitForDeliveries(2);
    EXPECT_EQ(deliveries, (Deliveries{D(ptt), U(ptt)}));

    // The field saw Alt, then one key that types nothing, so the release is no lone Alt tap.
    ASSERT_EQ(field.presses.size(), 2u);
    EXPECT_EQ(field.presses[0].key, Qt::Key_Alt);
    EXPECT_NE(field.presses[1].key, Qt::Key_Alt);
    EXPECT_TRUE(field.presses[1].text.isEmpty());
    EXPECT_TRUE(field.text().isEmpty());
}

TEST_F(HotkeyListenerTest, AltTapsAndAltShiftDeliverNothing) {
    // Timed by the server: on a loaded machine a pause of this process's own may last past the
    // hold, and the server would then rightly see Alt held.
    keyboard.type({{"Alt_L", true},
                   {"Alt_L", false, 60},
                   {"Alt_L", true, 60},
                   {"Alt_L", false, 60},
                   {"Alt_L", true, 60},
                   {"Alt_L", false, 60}});
    // Alt+Shift, the usual layout switch, quickly and after the hold.
    keyboard.type({{"Alt_L", true}, {"Shift_L", true}, {"Shift_L", false}, {"Alt_L", false}});
    (void)QTest::qWaitFor([&] { return field.presses.size() >= 5; }, patienceMs);
    settle();
    EXPECT_TRUE(deliveries.empty());
    ASSERT_EQ(field.presses.size(), 5u); // the keys themselves, and no masking key for a tap
    keyboard.press("Alt_L");
    waitForDeliveries(1);
    keyboard.press("Shift_L");
    keyboard.release("Shift_L");
    pause(400);
    keyboard.release("Alt_L");
    waitForDeliveries(2);
    EXPECT_EQ(deliveries, (Deliveries{D(ptt), A(ptt)}));
}

// Alt+drag moves windows in most window managers, and Alt with the wheel zooms: the pointer's
// buttons make the held Alt a chord, as a key does.
TEST_F(HotkeyListenerTest, AClickOrAScrollWithAltIsAChord) {
    ASSERT_TRUE(pointer.isValid()) << "needs the Xvfb pointer device";
    pointer.moveTo(field.mapToGlobal(QPoint(10, 10)).x(), field.mapToGlobal(QPoint(10, 10)).y());
    // A drag starting 50 ms into the hold: nothing, for all its length.
    keyboard.press("Alt_L");
    pause(50);
    pointer.press(1);
    pointer.moveTo(200, 200);
    pause(500);
    pointer.release(1);
    keyboard.release("Alt_L");
    // Alt held past the hold, then a click; then a scroll.
    keyboard.press("Alt_L");
    waitForDeliveries(1);
    pointer.press(1);
    pointer.release(1);
    waitForDeliveries(2);
    keyboard.release("Alt_L");
    keyboard.press("Alt_L");
    waitForDeliveries(3);
    pointer.scroll();
    waitForDeliveries(4);
    keyboard.release("Alt_L");
    settle();
    EXPECT_EQ(deliveries, (Deliveries{D(ptt), A(ptt), D(ptt), A(ptt)}));
    // Without Alt, the pointer changes nothing.
    reset();
    pointer.press(1);
    pointer.release(1);
    keyboard.press("Alt_L");
    waitForDeliveries(1);
    keyboard.release("Alt_L");
    waitForDeliveries(2);
    EXPECT_EQ(deliveries, (Deliveries{D(ptt), U(ptt)}));
}

// On most European layouts the right Alt key is AltGr, which types characters: it is no Alt,
// whatever its keycode, and follows a layout switch between the groups of one map.
TEST_F(HotkeyListenerTest, AltGrIsNoAltOnLayoutsThatHaveIt) {
    {
        KeyboardLayout german({QStringLiteral("-layout"), QStringLiteral("de")});
        ASSERT_TRUE(german.isSet());
        settle();
        keyboard.press("ISO_Level3_Shift");
        pause(400);
        keyboard.press(keyboard.keycode("q"));
        keyboard.release(keyboard.keycode("q"));
        keyboard.release("ISO_Level3_Shift");
        EXPECT_TRUE(waitForFieldText());
        settle();
        EXPECT_TRUE(deliveries.empty());
        EXPECT_EQ(field.text(), QStringLiteral("@"));
    }
    reset();
    {
        // AltGr and the key right of ")" (the US equal key, Alt+= being command mode) type "}".
        KeyboardLayout french({QStringLiteral("-layout"), QStringLiteral("fr")});
        ASSERT_TRUE(french.isSet());
        settle();
        const unsigned equalKey = 21;
        keyboard.press("ISO_Level3_Shift");
        keyboard.press(equalKey);
        keyboard.release(equalKey);
        pause(300);
        keyboard.release("ISO_Level3_Shift");
        EXPECT_TRUE(waitForFieldText());
        settle();
        EXPECT_TRUE(deliveries.empty());
        EXPECT_EQ(field.text(), QStringLiteral("}"));
    }
    reset();
    {
        // One map, two groups: the right Alt is Alt in the first and AltGr in the second.
        KeyboardLayout both({QStringLiteral("-layout"), QStringLiteral("us,de")});
        ASSERT_TRUE(both.isSet());
        settle();
        const unsigned rightAlt = 108;
        KeyboardLayout::lockGroup(1);
        settle();
        keyboard.press(rightAlt);
        pause(400);
        keyboard.release(rightAlt);
        settle();
        EXPECT_TRUE(deliveries.empty());
        KeyboardLayout::lockGroup(0);
        settle();
        keyboard.press(rightAlt);
        waitForDeliveries(1);
        keyboard.release(rightAlt);
        waitForDeliveries(2);
        EXPECT_EQ(deliveries, (Deliveries{D(ptt), U(ptt)}));
    }
}

// A Tab typed 140 ms into the hold, on a listener too busy to read it before the hold's
// moment, still makes Alt a chord: keys already sent are matched before the hold is promoted.
TEST_F(HotkeyListenerTest, KeysQueuedBeforeTheHoldsMomentAreMatchedFirst) {
    keyboard.press("Alt_L");
    pause(20);
    // Busy on its own thread past the hold's moment, without reading the display on the way out.
    tap->post([] { QTimer::singleShot(0, [] { QThread::msleep(400); }); });
    pause(120);
    keyboard.press("Tab");
    keyboard.release("Tab");
    pause(600);
    keyboard.release("Alt_L");
    settle();
    EXPECT_TRUE(deliveries.empty());
}

TEST_F(HotkeyListenerTest, AltHeldTwoSecondsGivesOneDownAndOneUp) {
    keyboard.press("Alt_L");
    pause(2000);
    keyboard.release("Alt_L");
    waitForDeliveries(2);
    EXPECT_EQ(deliveries, (Deliveries{D(ptt), U(ptt)}));
}

TEST_F(HotkeyListenerTest, ControlAltSpaceIsHandsFreeAndSpaceNeverReachesTheField) {
    const std::vector<std::pair<bool, bool>> locks{
        {false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& [numLock, capsLock] : locks) {
        SCOPED_TRACE(testing::Message() << "NumLock " << numLock << ", CapsLock " << capsLock);
        keyboard.setLocked(XKeyboard::Lock::numLock, numLock);
        keyboard.setLocked(XKeyboard::Lock::capsLock, capsLock);
        ASSERT_EQ(keyboard.isLocked(XKeyboard::Lock::numLock), numLock);
        ASSERT_EQ(keyboard.isLocked(XKeyboard::Lock::capsLock), capsLock);
        settle();
        reset();

        keyboard.press("Alt_L");
        pause(30);
        keyboard.press("Control_L");
        keyboard.press("space");
        pause(30);
        keyboard.release("space");
        keyboard.release("Control_L");
        keyboard.release("Alt_L");
        waitForDeliveries(2);
        EXPECT_EQ(deliveries, (Deliveries{D(HotkeyAction::handsFree), U(HotkeyAction::handsFree)}));
        EXPECT_FALSE(field.sawKey(Qt::Key_Space));
        EXPECT_TRUE(field.text().isEmpty());
    }
}

TEST_F(HotkeyListenerTest, KeysTypedWhileAKeyShortcutIsHeldStillReachTheField) {
    // Held past the auto-repeat delay: repeats of the shortcut's key stay swallowed, while a chord
    // synthesized meanwhile (a paste on the shortcut's key-down) reaches the field, also when the
    // listener is busy as it is typed: each repeat freezes the keyboard until the listener answers
    // it, and the key waits for that answer. Busy for half a second, the listener leaves a repeat
    // unanswered (one comes every 40 ms) when the key is typed 150 ms into it.
    for (const bool busyListener : {false, true}) {
        SCOPED_TRACE(busyListener ? "listener busy" : "listener idle");
        reset();
        keyboard.press("Alt_L");
        keyboard.press("equal");
        waitForDeliveries(1);
        pause(1000);
        if (busyListener) {
            auto busy = std::make_shared<std::atomic<bool>>(false);
            tap->post([busy] {
                QTimer::singleShot(0, [busy] {
                    *busy = true;
                    QThread::msleep(500);
                });
            });
            ASSERT_TRUE(QTest::qWaitFor([&] { return busy->load(); }, patienceMs));
            pause(150);
        }
        keyboard.xtestPress(keyboard.keycode("a"));
        keyboard.xtestRelease(keyboard.keycode("a"));
        EXPECT_TRUE(waitForFieldText()) << "the key never reached the field";
        keyboard.release("equal");
        keyboard.release("Alt_L");
        waitForDeliveries(2);
        EXPECT_EQ(deliveries, (Deliveries{D(HotkeyAction::commandMode), U(HotkeyAction::commandMode)}));
        EXPECT_EQ(field.text(), QStringLiteral("a"));
    }
}

// Alt+Space after the hold is the window menu's chord, not a dictation: it reaches the field and
// cancels push-to-talk, whose release then delivers nothing.
TEST_F(HotkeyListenerTest, SpaceAfterTheHoldReachesTheFieldAndCancels) {
    keyboard.press("Alt_L");
    waitForDeliveries(1);
    ASSERT_EQ(deliveries, (Deliveries{D(ptt)}));
    keyboard.press("space");
    keyboard.release("space");
    EXPECT_TRUE(waitForFieldText());
    EXPECT_EQ(field.text(), QStringLiteral(" "));
    keyboard.release("Alt_L");
    waitForDeliveries(2);
    EXPECT_EQ(deliveries, (Deliveries{D(ptt), A(ptt)}));
}

// The field gets Escape, but it is the user's word to us, not typing: it does not count among the
// user's presses, so a clean-up the cancel lets go on still replaces its pieces.
TEST_F(HotkeyListenerTest, EscapeCancelsAndStillReachesTheField) {
    const quint64 before = settle();
    keyboard.press("Escape");
    keyboard.release("Escape");
    waitForDeliveries(2);
    EXPECT_EQ(deliveries, (Deliveries{D(HotkeyAction::cancel), U(HotkeyAction::cancel)}));
    EXPECT_TRUE(field.sawKey(Qt::Key_Escape));
    EXPECT_EQ(settle(), before);
    keyboard.press("x");
    keyboard.release("x");
    EXPECT_EQ(settle(), before + 1);
}

// Our own synthesized keys are ignored; keys another program synthesizes (a software KVM, a
// remote desktop, an on-screen keyboard) arrive from the same XTEST device and are the user's.
TEST_F(HotkeyListenerTest, OwnSynthesizedKeysTriggerNothingAndOtherProgramsKeysDictate) {
    XTestKeySynthesizer synthesizer(ledger);
    ASSERT_TRUE(synthesizer.isAvailable()) << synthesizer.unavailableReason().toStdString();

    // Chords of our own: the paste, the selection keys, typed text.
    EXPECT_EQ(synthesizer.paste(), KeySynthesizer::Result::sent);
    EXPECT_EQ(synthesizer.selectBackward(3), KeySynthesizer::Result::sent);
    EXPECT_EQ(synthesizer.collapseSelection(), KeySynthesizer::Result::sent);
    settle();
    EXPECT_TRUE(deliveries.empty());

    // Another program's Alt held as long as a push-to-talk.
    keyboard.xtestPress(keyboard.keycode("Alt_L"));
    waitForDeliveries(1);
    keyboard.xtestRelease(keyboard.keycode("Alt_L"));
    waitForDeliveries(2);
    EXPECT_EQ(deliveries, (Deliveries{D(ptt), U(ptt)}));
    deliveries.clear();

    // The paste while the user holds push-to-talk.
    keyboard.press("Alt_L");
    waitForDeliveries(1);
    EXPECT_EQ(synthesizer.paste(), KeySynthesizer::Result::sent);
    pause(200);
    keyboard.release("Alt_L");
    waitForDeliveries(2);
    EXPECT_EQ(deliveries, (Deliveries{D(ptt), U(ptt)}));
}

// The user's presses are counted (our own keys and scrolls are not); while their input is held,
// our keys reach the field alone, and theirs follow at the release, in order, counted then.
TEST_F(HotkeyListenerTest, HeldBackKeysAndClicksArriveAfterOursInOrderAndCountAsTheUsers) {
    XTestKeySynthesizer synthesizer(ledger);
    const quint64 before = settle();
    synthesizer.typeText(QStringLiteral("q"));
    pointer.scroll();
    EXPECT_EQ(settle(), before);

    X11UserInputHold hold;
    ASSERT_TRUE(hold.hold());
    // At the very start of the field: the held click puts the caret there, between a and b.
    const QPoint inField = field.mapToGlobal(QPoint(3, field.height() / 2));
    pointer.moveTo(inField.x(), inField.y());
    keyboard.press("a");
    keyboard.release("a");
    pointer.press(1);
    pointer.release(1);
    keyboard.press("b");
    keyboard.release("b");
    synthesizer.typeText(QStringLiteral("y"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return field.text().contains(QLatin1Char('y')); }, patienceMs));
    EXPECT_EQ(settle(), before);
    EXPECT_EQ(field.text(), QStringLiteral("qy"));
    EXPECT_TRUE(hold.isHeld());

    hold.release();
    EXPECT_TRUE(waitForFieldText(4));
    EXPECT_EQ(field.text().remove(QLatin1Char(' ')), QStringLiteral("bqya"));
    EXPECT_EQ(settle(), before + 3);
    EXPECT_FALSE(hold.isHeld());

    // Nothing is held while a key or a button is down: its release would be lost in the hold.
    keyboard.press("Shift_L");
    EXPECT_FALSE(hold.hold());
    keyboard.release("Shift_L");
    pointer.press(1);
    EXPECT_FALSE(hold.hold());
    pointer.release(1);
    EXPECT_FALSE(hold.isHeld());
}

// Typing text, with Shift or without, can never paste; Ctrl+V, Shift+Insert and a click can.
TEST_F(HotkeyListenerTest, OnlyPressesThatCouldPasteCountAsPossiblePastes) {
    const auto synced = [this] {
        settle();
        return std::pair(manager.userInputCount(), manager.possiblePasteCount());
    };
    const auto [inputBefore, pastesBefore] = synced();
    const auto chord = [this](const char* modifier, const char* key) {
        keyboard.press(modifier);
        keyboard.press(key);
        keyboard.release(key);
        keyboard.release(modifier);
    };
    keyboard.press("x");
    keyboard.release("x");
    chord("Shift_L", "x");
    EXPECT_EQ(synced(), std::pair(inputBefore + 2, pastesBefore));

    chord("Control_L", "v");
    chord("Shift_L", "Insert");
    const QPoint inField = field.mapToGlobal(QPoint(10, 10));
    pointer.moveTo(inField.x(), inField.y());
    pointer.press(1);
    pointer.release(1);
    EXPECT_EQ(synced(), std::pair(inputBefore + 5, pastesBefore + 3));
}

TEST_F(HotkeyListenerTest, NewBindingsWhileHeldDeliverTheRelease) {
    keyboard.press("Alt_L");
    waitForDeliveries(1);
    apply(HotkeyBindingStore::defaults());
    waitForDeliveries(2);
    EXPECT_EQ(deliveries, (Deliveries{D(ptt), U(ptt)}));
    keyboard.release("Alt_L");
    settle();
    EXPECT_EQ(deliveries.size(), 2u);
}

TEST_F(HotkeyListenerTest, CombinationGrabbedByAnotherClientIsReportedTaken) {
    const HotkeyConfiguration commandMode =
        HotkeyBindingStore::defaults().bindings.at(HotkeyAction::commandMode).configs.at(0);
    for (const auto kind : {OtherClientGrab::Kind::core, OtherClientGrab::Kind::xi2}) {
        SCOPED_TRACE(kind == OtherClientGrab::Kind::core ? "core grab" : "XI2 grab");
        manager.stop();
        {
            OtherClientGrab other(kind, keyboard.keycode("equal"), Mod1Mask);
            start(HotkeyBindingStore::defaults());
            EXPECT_EQ(manager.takenShortcuts(),
                      (QList<HotkeyManager::TakenShortcut>{{HotkeyAction::commandMode, commandMode}}));

            // The combination stays with its owner and does not trigger command mode.
            reset();
            keyboard.press("Alt_L");
            keyboard.press("equal");
            keyboard.release("equal");
            keyboard.release("Alt_L");
            settle();
            EXPECT_EQ(std::count(deliveries.begin(), deliveries.end(), D(HotkeyAction::commandMode)), 0);
        }
        apply(HotkeyBindingStore::defaults());
        EXPECT_TRUE(manager.takenShortcuts().isEmpty());
    }
}
