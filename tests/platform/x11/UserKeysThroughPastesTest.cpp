// What the user's own keys do while the program types: through a hold of their input (a paste's
// chord) and through a chord typed while they hold a modifier. Real hold, listener and key
// synthesizer against the X server, keys on its own keyboard device, a text field in front.
#include "HotkeyListenerFixture.h"

#include "platform/x11/X11UserInputHold.h"
#include "platform/x11/XTestKeySynthesizer.h"

#include <QStringList>
#include <QThread>

#include <atomic>
#include <cstring>
#include <thread>

// Xlib last: its macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

struct KeysCase {
    const char* name;
    /// One step each, 30 ms apart: "[" takes the hold and "]" ends it, "+Key" and "-Key" press and
    /// let go of a key on the keyboard, "type t" has the synthesizer type t, "Key" taps a key.
    QStringList steps;
    QString text;
    /// A key the field must have seen with these modifiers.
    int key = 0;
    Qt::KeyboardModifiers modifiers = {};
    bool handsFree = false;
};

void PrintTo(const KeysCase& c, std::ostream* out) {
    *out << c.name;
}

// Whether the server's core keyboard holds any key down.
bool anyKeyDown() {
    Display* display = XOpenDisplay(nullptr);
    char keys[32] = {};
    XQueryKeymap(display, keys);
    XCloseDisplay(display);
    return std::any_of(std::begin(keys), std::end(keys), [](char bits) { return bits != 0; });
}

class UserKeysThroughPastesTest : public HotkeyListenerTest {
protected:
    void run(const QStringList& steps) {
        for (const QString& step : steps) {
            const QByteArray name = step.mid(1).toLatin1();
            if (step == QLatin1String("["))
                ASSERT_TRUE(hold.hold());
            else if (step == QLatin1String("]"))
                hold.release();
            else if (step.startsWith(QLatin1String("type ")))
                synthesizer.typeText(step.mid(5));
            else if (step.startsWith(QLatin1Char('+')))
                keyboard.press(name.constData());
            else if (step.startsWith(QLatin1Char('-')))
                keyboard.release(name.constData());
            else {
                keyboard.press(step.toLatin1().constData());
                keyboard.release(step.toLatin1().constData());
            }
            pause(30);
        }
        settleField();
        settle();
    }

    // Nothing stays down: for the applications, and for the listener, whose push-to-talk starts
    // and ends with the next Alt.
    void expectNothingDown() {
        EXPECT_FALSE(anyKeyDown());
        deliveries.clear();
        keyboard.press("Alt_L");
        pause(400);
        keyboard.release("Alt_L");
        waitForDeliveries(2);
        EXPECT_EQ(deliveries, (Deliveries{D(ptt), U(ptt)}));
    }

    X11UserInputHold hold{ledger};
    XTestKeySynthesizer synthesizer{ledger};
};

class UserKeysTable : public UserKeysThroughPastesTest, public ::testing::WithParamInterface<KeysCase> {};

} // namespace

TEST_P(UserKeysTable, EveryKeyStandsAsTheFingersSay) {
    const KeysCase& c = GetParam();
    reset();
    run(c.steps);
    EXPECT_EQ(field.text(), c.text);
    if (c.key != 0) {
        EXPECT_TRUE(std::any_of(field.presses.begin(), field.presses.end(), [&c](const auto& press) {
            return press.key == c.key && (press.modifiers & c.modifiers) == c.modifiers;
        }));
    }
    const bool handsFree =
        std::find(deliveries.begin(), deliveries.end(), D(HotkeyAction::handsFree)) != deliveries.end();
    EXPECT_EQ(handsFree, c.handsFree);
    expectNothingDown();
}

const KeysCase keysCases[] = {
    // Pressed while the paste holds the input, and held past its end.
    {.name = "ShiftPressedInAHold", .steps = {"[", "type y", "+Shift_L", "]", "a", "-Shift_L"}, .text = "yA"},
    {.name = "ControlPressedInAHold",
     .steps = {"[", "type y", "+Control_L", "s", "]", "-Control_L"},
     .text = "y",
     .key = Qt::Key_S,
     .modifiers = Qt::ControlModifier},
    // A line edit types Alt+F as an f; what matters is that it came with Alt.
    {.name = "AltPressedInAHold",
     .steps = {"[", "type y", "+Alt_L", "]", "f", "-Alt_L"},
     .text = "yf",
     .key = Qt::Key_F,
     .modifiers = Qt::AltModifier},
    {.name = "ControlAltSpaceInAHold",
     .steps = {"[", "type y", "+Control_L", "+Alt_L", "space", "]", "-Alt_L", "-Control_L"},
     .text = "y",
     .handsFree = true},
    // Held before the program types, and through it.
    {.name = "ShiftHeldThroughTyping", .steps = {"+Shift_L", "type q", "a", "-Shift_L"}, .text = "qA"},
    {.name = "ControlHeldThroughTyping",
     .steps = {"+Control_L", "type q", "a", "-Control_L"},
     .text = "q",
     .key = Qt::Key_A,
     .modifiers = Qt::ControlModifier},
    {.name = "ControlAltHeldThroughTyping",
     .steps = {"+Control_L", "+Alt_L", "type q", "space", "-Alt_L", "-Control_L"},
     .text = "q",
     .handsFree = true},
    // Let go during the hold: nothing of it stays.
    {.name = "ShiftLetGoInAHold", .steps = {"[", "+Shift_L", "a", "-Shift_L", "]", "b"}, .text = "Ab"},
};

INSTANTIATE_TEST_SUITE_P(Keys, UserKeysTable, ::testing::ValuesIn(keysCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A key let go at the very moment the hold gives the keyboard back: its release is never lost,
// so it neither repeats into the field nor stays down for the next keys.
TEST_F(UserKeysThroughPastesTest, AKeyLetGoAsTheHoldEndsIsUp) {
    for (const char* key : {"c", "Shift_L"}) {
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(testing::Message() << key << ", round " << round);
            reset();
            ASSERT_TRUE(hold.hold());
            keyboard.press(key);
            pause(30);
            std::atomic<bool> letGo = false;
            // Watches, on a connection of its own, for the keyboard to be back with its master
            // (a held keyboard shows as floating), and lets go of the key at once.
            std::thread finger([&letGo, key] {
                XKeyboard own;
                const unsigned code = own.keycode(key);
                Display* display = XOpenDisplay(nullptr);
                int keyboardId = 0, count = 0;
                XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
                for (int d = 0; d < count; ++d) {
                    if (std::strcmp(devices[d].name, "Xvfb keyboard") == 0)
                        keyboardId = devices[d].deviceid;
                }
                XIFreeDeviceInfo(devices);
                for (int i = 0; i < 100000 && !letGo; ++i) {
                    XIDeviceInfo* keyboard = XIQueryDevice(display, keyboardId, &count);
                    letGo = count == 1 && keyboard->use == XISlaveKeyboard;
                    XIFreeDeviceInfo(keyboard);
                }
                own.release(code);
                XCloseDisplay(display);
            });
            pause(30);
            hold.release();
            finger.join();
            keyboard.release(key); // the fixture's own record of the key; the server has it up
            // Past the auto-repeat delay: a key left down would be typing again by now.
            pause(900);
            keyboard.press("a");
            keyboard.release("a");
            settleField();
            EXPECT_EQ(field.text(), std::strcmp(key, "c") == 0 ? QStringLiteral("ca") : QStringLiteral("a"));
            EXPECT_FALSE(anyKeyDown());
        }
    }
    expectNothingDown();
}

// A fast typist through a paste: every key once, in the order typed, the pasted text among them.
TEST_F(UserKeysThroughPastesTest, AFastTypistsKeysKeepTheirOrder) {
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        reset();
        const QString typed = QStringLiteral("abcdefghijkl");
        std::thread typist([typed] {
            XKeyboard own;
            for (const QChar letter : typed) {
                const QByteArray name = QString(letter).toLatin1();
                own.press(name.constData());
                own.release(name.constData());
                std::this_thread::sleep_for(std::chrono::milliseconds(35));
            }
        });
        pause(60 + 25 * round);
        // No hold is taken while a key is down: the next moment between two keys.
        bool held = false;
        for (int i = 0; i < 100 && !held; ++i) {
            held = hold.hold();
            if (!held)
                QThread::msleep(2);
        }
        synthesizer.typeText(QStringLiteral("X"));
        pause(120);
        hold.release();
        typist.join();
        ASSERT_TRUE(held);
        EXPECT_TRUE(waitForFieldText(typed.size() + 1));
        settleField();
        EXPECT_EQ(QString(field.text()).remove(QLatin1Char('X')), typed);
        EXPECT_EQ(field.text().count(QLatin1Char('X')), 1);
    }
    expectNothingDown();
}
