// Who holds which key once the program's keys are sent: the fingers (keys on the server's own
// keyboard device), other programs typing through XTest (a keyboard of a second connection), the
// XKB group and locks. Real hold, synthesizer and listener against the X server, a field in front.
#include "HotkeyListenerFixture.h"

#include "platform/x11/X11InputDeviceState.h"
#include "platform/x11/X11KeyHolders.h"
#include "platform/x11/X11UserInputHold.h"
#include "platform/x11/XTestKeySynthesizer.h"

#include "support/KeyboardLayout.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStringList>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <thread>

// Xlib last: its macros (None, Bool, Status) clash with names in the headers above.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/keysym.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

// A connection of the test's own, for looking at the server.
struct Look {
    Display* display = XOpenDisplay(nullptr);
    ~Look() { XCloseDisplay(display); }
    X11InputDeviceState state() const { return X11InputDeviceState::read(display); }
    XkbStateRec xkb() const {
        XkbStateRec state{};
        XkbGetState(display, XkbUseCoreKbd, &state);
        return state;
    }
};

// Sticky keys, latches and locks as a test sets them, taken off again when it ends (Caps Lock and
// Num Lock go back with the test's keyboard).
struct XkbControls {
    Display* display = XOpenDisplay(nullptr);
    ~XkbControls() {
        setStickyKeys(false);
        XkbLatchModifiers(display, XkbUseCoreKbd, 0xff, 0);
        XkbLockModifiers(display, XkbUseCoreKbd,
                         ~(LockMask | XkbKeysymToModifiers(display, XK_Num_Lock)) & 0xff, 0);
        XSync(display, False);
        XCloseDisplay(display);
    }
    void setStickyKeys(bool on) const {
        XkbChangeEnabledControls(display, XkbUseCoreKbd, XkbStickyKeysMask, on ? XkbStickyKeysMask : 0);
        XSync(display, False);
    }
    bool stickyKeys() const {
        XkbDescPtr keyboard = XkbAllocKeyboard();
        XkbGetControls(display, XkbControlsEnabledMask, keyboard);
        const bool on = (keyboard->ctrls->enabled_ctrls & XkbStickyKeysMask) != 0;
        XkbFreeKeyboard(keyboard, 0, True);
        return on;
    }
    void latch(unsigned modifiers) const {
        XkbLatchModifiers(display, XkbUseCoreKbd, modifiers, modifiers);
        XSync(display, False);
    }
    void lock(unsigned modifiers) const {
        XkbLockModifiers(display, XkbUseCoreKbd, modifiers, modifiers);
        XSync(display, False);
    }
};

// A finger acting on a thread of its own as soon as the server has a key of the program's: the
// moment falls while the program's keys are still out. `fingers` is the thread's until wait().
class FingerOnCue {
public:
    FingerOnCue(XKeyboard& fingers, unsigned keycode, bool onPress, std::function<void(XKeyboard&)> act)
        : m_thread([this, keycode, onPress, act, &fingers] {
            Display* display = XOpenDisplay(nullptr);
            int opcode = 0, event = 0, error = 0;
            XQueryExtension(display, "XInputExtension", &opcode, &event, &error);
            unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
            XISetMask(bits, onPress ? XI_RawKeyPress : XI_RawKeyRelease);
            XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
            XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
            XSync(display, False);
            m_listening = true;
            bool seen = false;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!seen && std::chrono::steady_clock::now() < deadline) {
                if (XPending(display) == 0) {
                    pollfd fd{ConnectionNumber(display), POLLIN, 0};
                    poll(&fd, 1, 50);
                    continue;
                }
                XEvent e;
                XNextEvent(display, &e);
                if (e.xcookie.type == GenericEvent && e.xcookie.extension == opcode &&
                    XGetEventData(display, &e.xcookie)) {
                    seen = static_cast<const XIRawEvent*>(e.xcookie.data)->detail == int(keycode);
                    XFreeEventData(display, &e.xcookie);
                }
            }
            XCloseDisplay(display);
            if (seen)
                act(fingers);
            m_acted = seen;
        }) {
        while (!m_listening)
            std::this_thread::yield();
    }
    ~FingerOnCue() { wait(); }
    bool wait() {
        if (m_thread.joinable())
            m_thread.join();
        return m_acted;
    }

private:
    std::atomic<bool> m_listening{false};
    std::atomic<bool> m_acted{false};
    std::thread m_thread;
};

class KeyHoldersTest : public HotkeyListenerTest {
protected:
    void SetUp() override {
        HotkeyListenerTest::SetUp();
        // What an earlier test's copies left on the XTest keyboard, its fingers gone.
        holders->releaseLeftovers(look.display);
    }

    // One step each, 30 ms apart: "[" and "]" take and end the hold, "type t" has the synthesizer
    // type t, "+Key"/"-Key" press and let go of a key on the keyboard, "~+Key"/"~-Key" the same
    // through XTest from another program, "~Key" and "Key" tap a key these two ways.
    void run(const QStringList& steps) {
        for (const QString& step : steps) {
            const bool other = step.startsWith(QLatin1Char('~'));
            const QString rest = other ? step.mid(1) : step;
            const QByteArray name = rest.mid(1).toLatin1();
            if (step == QLatin1String("["))
                ASSERT_TRUE(hold.hold());
            else if (step == QLatin1String("]"))
                hold.release();
            else if (step.startsWith(QLatin1String("type ")))
                synthesizer.typeText(step.mid(5));
            else if (rest.startsWith(QLatin1Char('+')))
                other ? program.xtestPress(program.keycode(name)) : keyboard.press(name.constData());
            else if (rest.startsWith(QLatin1Char('-')))
                other ? program.xtestRelease(program.keycode(name)) : keyboard.release(name.constData());
            else if (other) {
                const unsigned key = program.keycode(rest.toLatin1().constData());
                program.xtestPress(key);
                program.xtestRelease(key);
            } else {
                keyboard.press(rest.toLatin1().constData());
                keyboard.release(rest.toLatin1().constData());
            }
            pause(30);
        }
        settleField();
        settle();
    }

    // Waits until the XTest keyboard holds nothing: the holders let go of a copy when its finger
    // lets go, on a thread of their own.
    bool waitForXTestKeysUp() {
        return QTest::qWaitFor([this] { return look.state().xtestKeys.none(); }, patienceMs);
    }

    // After a new keyboard map: the listener and the field have taken it in.
    void settleMap() {
        settle();
        settleField();
    }

    bool pressedWith(int key, Qt::KeyboardModifiers modifiers) const {
        return std::any_of(field.presses.begin(), field.presses.end(), [&](const auto& press) {
            return press.key == key && (press.modifiers & modifiers) == modifiers;
        });
    }

    Look look;
    XKeyboard program; // another program typing through XTest
    std::shared_ptr<X11KeyHolders> holders = std::make_shared<X11KeyHolders>(ledger);
    X11UserInputHold hold{holders};
    XTestKeySynthesizer synthesizer{holders};
};

struct StepsCase {
    const char* name;
    QStringList steps;
    QString text;
    int key = 0; ///< a key the field must have seen with `modifiers`
    Qt::KeyboardModifiers modifiers = {};
};

void PrintTo(const StepsCase& c, std::ostream* out) {
    *out << c.name;
}

class KeyHoldersSteps : public KeyHoldersTest, public ::testing::WithParamInterface<StepsCase> {};

} // namespace

// Once the fingers and the other programs let go, nothing stays on the XTest keyboard, and another
// program's next keys come through whole; a modifier another program holds over the program's keys
// is still held after them.
TEST_P(KeyHoldersSteps, KeysStandAsTheirHoldersSay) {
    const StepsCase& c = GetParam();
    reset();
    run(c.steps);
    EXPECT_EQ(field.text(), c.text);
    if (c.key != 0) {
        EXPECT_TRUE(pressedWith(c.key, c.modifiers));
    }
    const bool allUp = QTest::qWaitFor(
        [this] {
            const X11InputDeviceState state = look.state();
            return state.xtestKeys.none() && state.masterKeys.none();
        },
        patienceMs);
    const X11InputDeviceState state = look.state();
    EXPECT_TRUE(allUp) << "xtest " << state.xtestKeys << "\nmaster " << state.masterKeys;
}

const StepsCase stepsCases[] = {
    // A modifier put back after the program's keys, then let go by the finger.
    {.name = "ShiftHeldOverTypingThenAnotherProgramsShift",
     .steps = {"+Shift_L", "type q", "-Shift_L", "~+Shift_L", "~h", "~-Shift_L", "~i"},
     .text = "qHi"},
    {.name = "ControlHeldOverTypingThenAnotherProgramsControl",
     .steps = {"+Control_L", "type q", "-Control_L", "~+Control_L", "~a", "~-Control_L"},
     .text = "q",
     .key = Qt::Key_A,
     .modifiers = Qt::ControlModifier},
    // A key the hold typed again for a finger still on it at its end.
    {.name = "ShiftHeldPastAHoldThenAnotherProgramsShift",
     .steps = {"[", "type y", "+Shift_L", "]", "-Shift_L", "~+Shift_L", "~h", "~-Shift_L"},
     .text = "yH"},
    // Another program's Control (a remote desktop, a sticky on-screen key) held over the program's
    // keys: its s after them is Ctrl+S.
    {.name = "AnotherProgramsControlHeldOverTyping",
     .steps = {"~+Control_L", "type q", "~s", "~-Control_L"},
     .text = "q",
     .key = Qt::Key_S,
     .modifiers = Qt::ControlModifier},
};

INSTANTIATE_TEST_SUITE_P(Holders, KeyHoldersSteps, ::testing::ValuesIn(stepsCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two-layout users switch with the modifiers themselves: held over the program's keys, the put-back
// must not switch the layout a second time.
TEST_F(KeyHoldersTest, AGroupToggleHeldOverTypingKeepsTheLayout) {
    for (const char* option : {"grp:alt_shift_toggle", "grp:ctrl_shift_toggle"}) {
        SCOPED_TRACE(option);
        KeyboardLayout layout({QStringLiteral("-layout"), QStringLiteral("us,de"), QStringLiteral("-option"),
                               QString::fromLatin1(option)});
        ASSERT_TRUE(layout.isSet());
        settleMap();
        const char* first = std::strstr(option, "alt") ? "Alt_L" : "Control_L";
        {
            reset();
            KeyboardLayout::lockGroup(0);
            keyboard.press(first);
            keyboard.press("Shift_L");
            settle();
            const XkbStateRec before = look.xkb();
            // Returns once its keys and the put-back reached the server.
            synthesizer.typeText(QStringLiteral("q"));
            const XkbStateRec after = look.xkb();
            EXPECT_EQ(after.group, before.group);
            EXPECT_EQ(after.locked_group, before.locked_group);
            EXPECT_EQ(after.locked_mods, before.locked_mods);
            keyboard.release("Shift_L");
            keyboard.release(first);
            // The copies of the fingers' keys are let go after them.
            EXPECT_TRUE(waitForXTestKeysUp());
            EXPECT_EQ(look.xkb().locked_group, before.locked_group);
        }
        KeyboardLayout::lockGroup(0);
    }
}

// A keyboard under a grab floats off its master (as under a hold taken just as a key went down):
// a modifier its finger holds is still the finger's, and is down again after the program's keys.
TEST_F(KeyHoldersTest, AFloatingKeyboardsModifierIsPutBack) {
    reset();
    keyboard.press("Shift_L");
    settle();
    int keyboardId = 0, count = 0;
    XIDeviceInfo* devices = XIQueryDevice(look.display, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(devices[i].name, "Xvfb keyboard") == 0)
            keyboardId = devices[i].deviceid;
    }
    XIFreeDeviceInfo(devices);
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_KeyPress);
    XIEventMask mask{keyboardId, sizeof bits, bits};
    ASSERT_EQ(XIGrabDevice(look.display, keyboardId, DefaultRootWindow(look.display), CurrentTime, None,
                           XIGrabModeAsync, XIGrabModeAsync, False, &mask),
              GrabSuccess);
    XSync(look.display, False);
    synthesizer.typeText(QStringLiteral("x"));
    XIUngrabDevice(look.display, keyboardId, CurrentTime);
    XSync(look.display, False);
    run({"a", "-Shift_L"});
    EXPECT_EQ(field.text(), QStringLiteral("xA"));
    EXPECT_TRUE(waitForXTestKeysUp());
}

// A modifier the user presses just before the program's keys is let go for them: never with nothing
// between the press and that release, which an application takes for a lone tap of it (a menu bar,
// a launcher).
TEST_F(KeyHoldersTest, NoLoneModifierTapComesOfTheProgramsKeys) {
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawKeyRelease);
    XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
    int opcode = 0, event = 0, error = 0;
    ASSERT_TRUE(XQueryExtension(look.display, "XInputExtension", &opcode, &event, &error));
    for (const char* modifier : {"Alt_R", "Super_L", "Control_R"}) {
        SCOPED_TRACE(modifier);
        reset();
        XISelectEvents(look.display, DefaultRootWindow(look.display), &mask, 1);
        XSync(look.display, False);
        run({QStringLiteral("+") + QLatin1String(modifier), QStringLiteral("type q"),
             QStringLiteral("-") + QLatin1String(modifier)});
        XSync(look.display, False);
        // The master keyboard's key events in the order applications saw them.
        std::vector<std::pair<bool, unsigned>> seen;
        while (XPending(look.display) > 0) {
            XEvent e;
            XNextEvent(look.display, &e);
            if (e.xcookie.type == GenericEvent && e.xcookie.extension == opcode &&
                XGetEventData(look.display, &e.xcookie)) {
                const auto* raw = static_cast<const XIRawEvent*>(e.xcookie.data);
                seen.emplace_back(e.xcookie.evtype == XI_RawKeyPress, static_cast<unsigned>(raw->detail));
                XFreeEventData(look.display, &e.xcookie);
            }
        }
        XIEventMask none{XIAllMasterDevices, 0, nullptr};
        XISelectEvents(look.display, DefaultRootWindow(look.display), &none, 1);
        const unsigned key = keyboard.keycode(modifier);
        ASSERT_FALSE(seen.empty());
        for (std::size_t i = 1; i < seen.size(); ++i) {
            EXPECT_FALSE(!seen[i].first && seen[i].second == key && seen[i - 1] == std::make_pair(true, key))
                << "a lone tap at event " << i;
        }
        EXPECT_EQ(field.text(), QStringLiteral("q"));
    }
}

// A key held down through a hold, past the auto-repeat delay, repeats as it would have without it.
TEST_F(KeyHoldersTest, AKeyHeldThroughAHoldKeepsRepeating) {
    reset();
    ASSERT_TRUE(hold.hold());
    keyboard.press("x");
    pause(1500);
    hold.release();
    pause(50);
    keyboard.release("x");
    settleField();
    // Xvfb repeats after 660 ms, 25 times a second: about 20 repeats; 1 without them.
    EXPECT_GT(field.text().count(QLatin1Char('x')), 8) << field.text().toStdString();
    EXPECT_TRUE(waitForXTestKeysUp());
}

// The push-to-talk key held over the program's keys: another program's tap of the same key (its
// press dropped, the XTest keyboard holding the key for the finger) does not end it; the finger
// does.
TEST_F(KeyHoldersTest, AnotherProgramsReleaseDoesNotEndAFingersKey) {
    reset();
    keyboard.press("Alt_L");
    waitForDeliveries(1);
    synthesizer.typeText(QStringLiteral("q"));
    const unsigned alt = program.keycode("Alt_L");
    program.xtestPress(alt);
    program.xtestRelease(alt);
    settle();
    EXPECT_EQ(deliveries, (Deliveries{D(ptt)}));
    keyboard.release("Alt_L");
    waitForDeliveries(2);
    EXPECT_EQ(deliveries, (Deliveries{D(ptt), U(ptt)}));
}

namespace {

// The user's latches and locks when the program's keys go out, and the user's next key after them.
struct LatchCase {
    const char* name;
    bool stickyKeys = false;
    const char* tapped = nullptr; ///< a modifier the finger taps first (latched under sticky keys)
    unsigned latched = 0;         ///< modifiers latched by XkbLatchModifiers
    unsigned locked = 0;          ///< modifiers locked by XkbLockModifiers
    const char* typed = nullptr;  ///< typed text; the clipboard's "words" pasted when null
    QString text;                 ///< the field after the program's keys and the finger's j
    Qt::KeyboardModifiers onJ = {};
};

void PrintTo(const LatchCase& c, std::ostream* out) {
    *out << c.name;
}

class KeyHoldersLatches : public KeyHoldersTest, public ::testing::WithParamInterface<LatchCase> {};

} // namespace

// The program's keys go out without the user's latches and the locks that would change them; the
// latch acts on the user's next key, the locks stay, and sticky keys stay on (a key pressed while a
// modifier key is down turns them off, and every client hears of it).
TEST_P(KeyHoldersLatches, TheUsersLatchWaitsForTheUsersNextKey) {
    const LatchCase& c = GetParam();
    XkbControls controls;
    reset();
    QGuiApplication::clipboard()->setText(QStringLiteral("words"));
    controls.setStickyKeys(c.stickyKeys);
    if (c.tapped) {
        keyboard.press(c.tapped);
        keyboard.release(c.tapped);
    }
    if (c.latched != 0)
        controls.latch(c.latched);
    if (c.locked != 0)
        controls.lock(c.locked);
    const unsigned lockedBefore = look.xkb().locked_mods;
    settle();
    if (c.typed)
        synthesizer.typeText(QString::fromLatin1(c.typed));
    else
        synthesizer.paste();
    // Read before the user's next key, which brings its keyboard's controls back to the master.
    EXPECT_EQ(controls.stickyKeys(), c.stickyKeys);
    keyboard.press("j");
    keyboard.release("j");
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return field.text() == c.text && pressedWith(Qt::Key_J, c.onJ); }, patienceMs))
        << field.text().toStdString() << " "
        << (field.presses.empty() ? 0 : int(field.presses.back().modifiers));
    EXPECT_EQ(look.xkb().locked_mods, lockedBefore);
}

const LatchCase latchCases[] = {
    {.name = "StickyShiftOverAPaste", .stickyKeys = true, .tapped = "Shift_L", .text = "wordsJ"},
    {.name = "StickyShiftOverTyping",
     .stickyKeys = true,
     .tapped = "Shift_L",
     .typed = "words",
     .text = "wordsJ"},
    {.name = "StickyControlOverTyping",
     .stickyKeys = true,
     .tapped = "Control_L",
     .typed = "words",
     .text = "words",
     .onJ = Qt::ControlModifier},
    // The program's own Shift for a capital and Ctrl for the paste, under sticky keys with nothing
    // latched: a key pressed while a modifier key is down would turn sticky keys off.
    {.name = "StickyKeysThroughCapitals", .stickyKeys = true, .typed = "Words", .text = "Wordsj"},
    {.name = "StickyKeysThroughAPaste", .stickyKeys = true, .text = "wordsj"},
    {.name = "LatchedShiftOverAPaste", .latched = ShiftMask, .text = "wordsJ"},
    {.name = "LatchedAltOverTyping",
     .latched = Mod1Mask,
     .typed = "words",
     .text = "wordsj",
     .onJ = Qt::AltModifier},
    {.name = "LockedShiftOverTyping", .locked = ShiftMask, .typed = "words", .text = "wordsJ"},
    {.name = "CapsLockOverTyping", .locked = LockMask, .typed = "words", .text = "wordsJ"},
    {.name = "CapsLockOverAPaste", .locked = LockMask, .text = "wordsJ"},
};

INSTANTIATE_TEST_SUITE_P(Latches, KeyHoldersLatches, ::testing::ValuesIn(latchCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The key the listener types as a push-to-talk hold begins, so that the modifier's release is no
// lone tap, is the program's own: the user's latch waits past it for the user's next key.
TEST_F(KeyHoldersTest, TheHoldsMaskingKeyLeavesTheUsersLatch) {
    XkbControls controls;
    reset();
    controls.latch(ShiftMask);
    keyboard.press("Alt_L");
    waitForDeliveries(1);
    ASSERT_EQ(deliveries, (Deliveries{D(ptt)}));
    EXPECT_EQ(look.xkb().latched_mods & ShiftMask, unsigned(ShiftMask));
    keyboard.release("Alt_L");
    waitForDeliveries(2);
    keyboard.press("j");
    keyboard.release("j");
    EXPECT_TRUE(QTest::qWaitFor([&] { return field.text() == QStringLiteral("J"); }, patienceMs))
        << field.text().toStdString();
}

// A lock or layout switch a finger makes while the program's keys are out stands after them: with
// a modifier held (so its put-back runs), and with the second key of a Ctrl+Shift toggle landing
// just after the program's chord.
TEST_F(KeyHoldersTest, AChangeTheFingersMakeMeanwhileStands) {
    struct Case {
        const char* name;
        const char* option; ///< a second layout switched by this, or none
        const char* held;   ///< the modifier a finger holds over the program's keys
        const char* cue;    ///< the program's key after which the finger acts
        bool cueOnPress;
        const char* act; ///< the key the finger presses (and holds until the end)
        bool paste;
    };
    const Case cases[] = {
        {"CapsLockWhileTyping", nullptr, "Control_R", "q", true, "Caps_Lock", false},
        {"LayoutSwitchWhileTyping", "grp:menu_toggle", "Control_R", "q", true, "Menu", false},
        {"ControlShiftToggleAfterAChord", "grp:ctrl_shift_toggle", "Control_L", "v", false, "Shift_L", true},
    };
    // The Menu key opens a line edit's context menu, which would take every key after it.
    field.setContextMenuPolicy(Qt::NoContextMenu);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<KeyboardLayout> layout;
        if (c.option) {
            layout = std::make_unique<KeyboardLayout>(
                QStringList{QStringLiteral("-layout"), QStringLiteral("us,de"), QStringLiteral("-option"),
                            QString::fromLatin1(c.option)});
            ASSERT_TRUE(layout->isSet());
            settleMap();
        }
        KeyboardLayout::lockGroup(0);
        keyboard.setLocked(XKeyboard::Lock::capsLock, false);
        reset();
        QGuiApplication::clipboard()->setText(QStringLiteral("words"));
        keyboard.press(c.held);
        settle();
        const XkbStateRec before = look.xkb();
        XKeyboard finger;
        FingerOnCue cue(finger, keyboard.keycode(c.cue), c.cueOnPress,
                        [&c](XKeyboard& fingers) { fingers.press(c.act); });
        if (c.paste)
            synthesizer.paste();
        else
            synthesizer.typeText(QString(300, QLatin1Char('q')));
        // The program's keys and the finger's are all on the server by now.
        ASSERT_TRUE(cue.wait());
        const XkbStateRec after = look.xkb();
        if (c.option) {
            EXPECT_NE(after.locked_group, before.locked_group);
        } else {
            EXPECT_TRUE(after.locked_mods & LockMask);
        }
        finger.release(c.act);
        keyboard.release(c.held);
        EXPECT_TRUE(waitForXTestKeysUp());
        keyboard.setLocked(XKeyboard::Lock::capsLock, false);
        KeyboardLayout::lockGroup(0);
    }
}

// The same toggle's Shift landing at moments spread over the whole put-back that follows the
// chord: the program's look at the layout, and its putting back of what its own keys changed, may
// come on either side of the finger's key, and the finger's switch stands either way.
TEST_F(KeyHoldersTest, AToggleLandingAnywhereInThePutBackStands) {
    using Clock = std::chrono::steady_clock;
    KeyboardLayout layout({QStringLiteral("-layout"), QStringLiteral("us,de"), QStringLiteral("-option"),
                           QStringLiteral("grp:ctrl_shift_toggle")});
    ASSERT_TRUE(layout.isSet());
    settleMap();
    QGuiApplication::clipboard()->setText(QStringLiteral("words"));
    const unsigned v = keyboard.keycode("v");
    // How long the paste goes on after its v is let go, as this machine runs now: the finger's
    // moments spread over that.
    Clock::duration span{};
    {
        keyboard.press("Control_L");
        settle();
        std::atomic<Clock::rep> cueAt{0};
        XKeyboard finger;
        FingerOnCue cue(finger, v, false,
                        [&cueAt](XKeyboard&) { cueAt = Clock::now().time_since_epoch().count(); });
        synthesizer.paste();
        const auto returned = Clock::now();
        ASSERT_TRUE(cue.wait());
        span = std::max<Clock::duration>(returned - Clock::time_point(Clock::duration(cueAt.load())),
                                         std::chrono::milliseconds(1));
        keyboard.release("Control_L");
        EXPECT_TRUE(waitForXTestKeysUp());
    }
    const int moments = 32;
    XKeyboard finger;
    for (int i = 0; i < moments && !HasFailure(); ++i) {
        const Clock::duration delay = span * i / (moments - 1);
        SCOPED_TRACE(testing::Message()
                     << "Shift " << std::chrono::duration_cast<std::chrono::microseconds>(delay).count()
                     << " us after the v, of "
                     << std::chrono::duration_cast<std::chrono::microseconds>(span).count());
        KeyboardLayout::lockGroup(0);
        keyboard.press("Control_L");
        const XkbStateRec before = look.xkb();
        FingerOnCue cue(finger, v, false, [delay](XKeyboard& fingers) {
            const auto until = Clock::now() + delay;
            while (Clock::now() < until) {
            }
            fingers.press("Shift_L");
        });
        synthesizer.paste();
        ASSERT_TRUE(cue.wait());
        EXPECT_NE(look.xkb().locked_group, before.locked_group);
        finger.release("Shift_L");
        keyboard.release("Control_L");
        EXPECT_TRUE(waitForXTestKeysUp());
    }
    KeyboardLayout::lockGroup(0);
}

namespace {

// Random interleavings of the user's fingers (keys, clicks, a latched Shift), another program's
// XTest keys, holds and the program's typing, pastes and chords, on a two-layout map whose group
// Alt+Shift toggles. After each step no focus event reached the field's window, the master holds
// what the fingers and the other program hold, the XTest keyboard nothing beyond that, the latch
// waits for the user's next letter, and the program's keys left the layout group as it was; at the
// end the field has every letter once, in order, in the case the Shift held or latched gave it.
struct Interleaving {
    unsigned seed;
    bool groupToggle; ///< a second layout group, toggled with Alt+Shift
};

void PrintTo(const Interleaving& c, std::ostream* out) {
    *out << "seed " << c.seed << (c.groupToggle ? " with a group toggle" : "");
}

class KeyHoldersInterleaving : public KeyHoldersTest, public ::testing::WithParamInterface<Interleaving> {
protected:
    static std::string list(const std::bitset<256>& keys) {
        std::string out;
        for (unsigned key = 0; key < 256; ++key) {
            if (keys.test(key))
                out += std::to_string(key) + " ";
        }
        return out;
    }

    std::bitset<256> codes(const std::set<QByteArray>& names) const {
        std::bitset<256> set;
        for (const QByteArray& name : names)
            set.set(keyboard.keycode(name.constData()));
        return set;
    }
};

} // namespace

TEST_P(KeyHoldersInterleaving, KeysStandAsTheFingersAndOtherProgramsSay) {
    const auto [seed, toggle] = GetParam();
    SCOPED_TRACE(testing::Message() << "seed " << seed << (toggle ? " with a group toggle" : ""));
    KeyboardLayout layout(toggle
                              ? QStringList{QStringLiteral("-layout"), QStringLiteral("us,de"),
                                            QStringLiteral("-option"), QStringLiteral("grp:alt_shift_toggle")}
                              : QStringList{QStringLiteral("-layout"), QStringLiteral("us")});
    ASSERT_TRUE(layout.isSet());
    KeyboardLayout::lockGroup(0);
    XkbControls controls;
    // Clicks land on a window that never takes the focus, away from the field.
    QWidget pad(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                             Qt::X11BypassWindowManagerHint);
    pad.setAttribute(Qt::WA_ShowWithoutActivating);
    pad.setGeometry(900, 600, 100, 100);
    pad.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&pad));
    pointer.moveTo(950, 650);
    settleMap();
    reset();
    QGuiApplication::clipboard()->setText(QStringLiteral("p"));
    // Every focus event the field's window gets: the program's keys, and looking before them, must
    // send none.
    XSelectInput(look.display, static_cast<Window>(field.winId()), FocusChangeMask);
    XSync(look.display, False);
    const auto focusEvents = [&] {
        XSync(look.display, False);
        std::string seen;
        XEvent e;
        while (XCheckMaskEvent(look.display, FocusChangeMask, &e)) {
            seen += e.type == FocusIn ? "FocusIn" : "FocusOut";
            seen += " mode " + std::to_string(e.xfocus.mode) + " detail " + std::to_string(e.xfocus.detail) +
                    "; ";
        }
        return seen;
    };
    std::mt19937 random(seed);
    const auto chance = [&random](int percent) { return int(random() % 100) < percent; };
    const std::vector<QByteArray> letters = {"a", "b", "c"};
    // The fingers and the other program never share a key: when two devices hold one key, the
    // first release lets go of it on the master, whoever else holds it (the server's way).
    const std::vector<QByteArray> modifiers = {"Shift_R", "Alt_L"};
    std::set<QByteArray> fingers, other;
    bool held = false;
    bool buttonDown = false; // the program's keys wait for it: none are sent meanwhile
    bool latched = false;    // a Shift latched (sticky keys), for the user's next key or click
    QString expected, heldBack;
    // The Shift keys held (the held-back keys arrive in the order pressed, so one record serves).
    // Under the group toggle a Shift pressed with Alt may toggle instead of shifting, as each
    // keyboard device's own state says: there the letters' case is not checked.
    std::set<QByteArray> shifting;
    QStringList trail; // the steps so far, told on a failure
    const auto letter = [&](const QByteArray& name) {
        const bool latch = std::exchange(latched, false);
        const bool upper = latch || !shifting.empty();
        return upper ? QString::fromLatin1(name).toUpper() : QString::fromLatin1(name);
    };
    for (int step = 0; step < 300 && !HasFailure(); ++step) {
        SCOPED_TRACE(testing::Message() << "step " << step);
        const unsigned groupBefore = look.xkb().locked_group;
        bool programsKeys = false;
        int what = int(random() % 100);
        if (buttonDown && what >= 62 && what < 88)
            what = 0;    // the program's keys would wait for the button: a finger types instead
        if (what < 26) { // a finger taps a letter
            const QByteArray& name = letters[random() % letters.size()];
            (held ? heldBack : expected) += letter(name);
            trail << QString::fromLatin1(name);
            keyboard.press(name.constData());
            keyboard.release(name.constData());
        } else if (what < 42) { // a finger presses or lets go of a modifier
            const QByteArray& modifier = modifiers[random() % modifiers.size()];
            if (fingers.erase(modifier)) {
                shifting.erase(modifier);
                trail << QStringLiteral("-") + QString::fromLatin1(modifier);
                keyboard.release(modifier.constData());
            } else {
                trail << QStringLiteral("+") + QString::fromLatin1(modifier);
                if (modifier == "Shift_R")
                    shifting.insert(modifier);
                fingers.insert(modifier);
                keyboard.press(modifier.constData());
            }
        } else if (what < 47) { // a click, or a button pressed or let go, on the pad
            if (buttonDown || chance(50)) {
                latched = false; // the click took it: shift-click
                trail << (buttonDown ? QStringLiteral("-button") : QStringLiteral("click"));
                if (!buttonDown)
                    pointer.press(1);
                pointer.release(1);
                buttonDown = false;
            } else if (!held) {
                trail << QStringLiteral("+button");
                pointer.press(1);
                buttonDown = true;
            }
        } else if (what < 51 && !held) { // the user latches Shift (sticky keys)
            trail << QStringLiteral("latch");
            controls.latch(ShiftMask);
            latched = true;
        } else if (what < 62 && !held) { // another program types through XTest
            const unsigned shift = program.keycode("Shift_L");
            if (chance(50)) {
                if (other.erase("Shift_L")) {
                    shifting.erase("Shift_L");
                    trail << QStringLiteral("~-Shift_L");
                    program.xtestRelease(shift);
                } else {
                    trail << QStringLiteral("~+Shift_L");
                    shifting.insert("Shift_L");
                    other.insert("Shift_L");
                    program.xtestPress(shift);
                }
            } else {
                const QByteArray& name = letters[random() % letters.size()];
                expected += letter(name);
                trail << QStringLiteral("~") + QString::fromLatin1(name);
                program.xtestPress(program.keycode(name.constData()));
                program.xtestRelease(program.keycode(name.constData()));
            }
        } else if (what < 88) { // the program types, pastes or sends a chord (in a hold, ahead of what it
                                // holds back)
            const int kind = int(random() % 4);
            if (kind == 0 || kind == 1) {
                expected += QStringLiteral("q");
                trail << QStringLiteral("type q");
                synthesizer.typeText(QStringLiteral("q"));
            } else if (kind == 2) {
                expected += QStringLiteral("p");
                trail << QStringLiteral("paste");
                synthesizer.paste();
            } else {
                // Selects a character and collapses the selection at its end: the text and the
                // caret stay.
                trail << QStringLiteral("chords");
                synthesizer.selectBackward(1);
                synthesizer.collapseSelection();
            }
            programsKeys = true;
        } else if (!held) {
            // A hold is taken only while nothing is down.
            held = hold.hold();
            trail << (held ? QStringLiteral("[") : QStringLiteral("(no hold)"));
            EXPECT_EQ(held, fingers.empty() && other.empty() && !buttonDown);
        } else {
            hold.release();
            trail << QStringLiteral("]");
            held = false;
            expected += heldBack;
            heldBack.clear();
        }
        pause(30);
        const std::string focus = focusEvents();
        ASSERT_TRUE(focus.empty()) << focus << "\nsteps " << trail.join(QLatin1Char(' ')).toStdString();
        if (held)
            continue; // the fingers' keys wait in the hold
        const std::bitset<256> holders = codes(fingers) | codes(other);
        const bool settled = QTest::qWaitFor(
            [&] {
                const X11InputDeviceState state = look.state();
                return state.masterKeys == holders && (state.xtestKeys & ~holders).none() &&
                       (codes(other) & ~state.xtestKeys).none() &&
                       state.masterButtons.test(1) == buttonDown &&
                       (look.xkb().latched_mods & ShiftMask) == (latched ? ShiftMask : 0u);
            },
            patienceMs);
        const X11InputDeviceState state = look.state();
        ASSERT_TRUE(settled) << "master " << list(state.masterKeys) << "\nxtest " << list(state.xtestKeys)
                             << "\nheld " << list(holders) << "\nlatched " << int(look.xkb().latched_mods)
                             << "\nsteps " << trail.join(QLatin1Char(' ')).toStdString();
        if (programsKeys) {
            ASSERT_EQ(look.xkb().locked_group, groupBefore) << trail.join(QLatin1Char(' ')).toStdString();
        }
    }
    if (held)
        hold.release();
    expected += heldBack;
    for (const QByteArray& key : fingers)
        keyboard.release(key.constData());
    for (const QByteArray& key : other)
        program.xtestRelease(program.keycode(key.constData()));
    if (buttonDown)
        pointer.release(1);
    settleField();
    if (toggle) {
        expected = expected.toLower();
        EXPECT_EQ(field.text().toLower().toStdString(), expected.toStdString())
            << trail.join(QLatin1Char(' ')).toStdString();
    } else {
        EXPECT_EQ(field.text().toStdString(), expected.toStdString())
            << trail.join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_TRUE(waitForXTestKeysUp());
    XSelectInput(look.display, static_cast<Window>(field.winId()), NoEventMask);
    KeyboardLayout::lockGroup(0);
}

// More seeds run locally with QUORVEL_KEY_SEEDS="3 4 5"; a seed that ever failed stays here.
INSTANTIATE_TEST_SUITE_P(Seeds, KeyHoldersInterleaving, ::testing::ValuesIn([] {
                             std::vector<Interleaving> runs;
                             QList<QByteArray> seeds = qgetenv("QUORVEL_KEY_SEEDS").split(' ');
                             // 1 caught a copy's release taken for another program's.
                             seeds = QList<QByteArray>{"20261216", "1"} + seeds;
                             for (const QByteArray& seed : seeds) {
                                 if (!seed.isEmpty()) {
                                     runs.push_back({seed.toUInt(), false});
                                     runs.push_back({seed.toUInt(), true});
                                 }
                             }
                             return runs;
                         }()));
