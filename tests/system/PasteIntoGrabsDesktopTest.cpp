// A paste while the user's desktop holds the keys or the mouse: another program's keyboard grab (a
// window switcher, an open menu) and a drag under way. Production X11 backends, the text field of
// another process in front, buttons and keys on the X server's own devices.
#include "DesktopFixtures.h"

#include "system/ClipboardManager.h"
#include "system/TextInserter.h"

#include "platform/backends/PlatformBackends.h"

#include "support/XMouse.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

// Xlib last: its macros clash with names in the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

const QString kDictated = QStringLiteral("dictated words");

// Asks the window manager to bring `pid`'s window to the front, as a window switcher does.
void activateWindowOf(Display* display, qint64 pid) {
    const Window root = DefaultRootWindow(display);
    const Atom clientList = XInternAtom(display, "_NET_CLIENT_LIST", False);
    const Atom wmPid = XInternAtom(display, "_NET_WM_PID", False);
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, root, clientList, 0, 1024, False, XA_WINDOW, &type, &format, &count,
                           &after, &data) != Success ||
        !data)
        return;
    const auto* windows = reinterpret_cast<const Window*>(data);
    for (unsigned long i = 0; i < count; ++i) {
        unsigned char* pidData = nullptr;
        unsigned long pidCount = 0;
        if (XGetWindowProperty(display, windows[i], wmPid, 0, 1, False, XA_CARDINAL, &type, &format,
                               &pidCount, &after, &pidData) == Success &&
            pidData && pidCount == 1 && qint64(*reinterpret_cast<const unsigned long*>(pidData)) == pid) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = windows[i];
            event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = 2; // from a pager: the window manager does as asked
            event.xclient.data.l[1] = CurrentTime;
            XSendEvent(display, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
            XSync(display, False);
        }
        if (pidData)
            XFree(pidData);
    }
    XFree(data);
}

// Another client holding an active keyboard grab for a while, as a window switcher does while it
// is open, on a thread and connection of its own; `meanwhile` runs on that thread during the grab.
class KeyboardGrabber {
public:
    explicit KeyboardGrabber(std::chrono::milliseconds holdFor,
                             std::function<void(Display*)> meanwhile = {}) {
        std::promise<bool> grabbed;
        std::future<bool> answer = grabbed.get_future();
        m_thread = std::thread([holdFor, meanwhile, grabbed = std::move(grabbed)]() mutable {
            Display* display = XOpenDisplay(nullptr);
            const bool ok =
                display && XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync,
                                         GrabModeAsync, CurrentTime) == GrabSuccess;
            if (display)
                XSync(display, False);
            grabbed.set_value(ok);
            if (ok && meanwhile) {
                std::this_thread::sleep_for(300ms);
                meanwhile(display);
            }
            std::this_thread::sleep_for(holdFor);
            if (display) {
                XUngrabKeyboard(display, CurrentTime);
                XCloseDisplay(display);
            }
        });
        m_grabbed = answer.get();
    }
    ~KeyboardGrabber() { m_thread.join(); }
    bool grabbed() const { return m_grabbed; }

private:
    std::thread m_thread;
    bool m_grabbed = false;
};

// Whether some client holds the keyboard: our own grab would then fail.
bool keyboardGrabbedElsewhere() {
    Display* display = XOpenDisplay(nullptr);
    const int status =
        XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (status == GrabSuccess)
        XUngrabKeyboard(display, CurrentTime);
    XCloseDisplay(display);
    return status == AlreadyGrabbed;
}

class PasteIntoGrabsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the desktop session (scripts/desktop-session)";
        QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    }

    // The text field of another process, in front; where its field is on the screen.
    std::unique_ptr<FixtureProcess> startField(const QStringList& arguments, QRect* place) {
        auto field = std::make_unique<FixtureProcess>();
        EXPECT_TRUE(field->start(fixtureProgram(QStringLiteral("quorvel_test_textfield")), arguments));
        EXPECT_TRUE(field->waitForLine("READY"));
        const QList<QByteArray> numbers = field->waitForLine("FIELD").value_or(QByteArray()).split(' ');
        EXPECT_EQ(numbers.size(), 4);
        if (numbers.size() == 4)
            *place = QRect(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt());
        EXPECT_TRUE(waitUntilInFront(field->pid()));
        return field;
    }

    void insert(const QString& text) { QCoro::waitFor(m_inserter.insert(text)); }

    PlatformBackends m_backends = PlatformBackends::forThisSession();
    ClipboardManager m_clipboard{m_backends.selections.get()};
    TextInserter m_inserter{&m_clipboard, m_backends.keys.get(), m_backends.frontWindow.get(),
                            m_backends.clipboardRequests.get()};
    QSignalSpy m_lost{&m_inserter, &TextInserter::pasteNotFetched};
};

} // namespace

// A window switcher or a desktop shortcut holds the keyboard as the words come: the paste waits
// until it lets go, then lands in the window in front.
TEST_F(PasteIntoGrabsTest, WaitsForAnotherProgramsKeyboardGrab) {
    QRect place;
    auto field = startField({}, &place);
    {
        const KeyboardGrabber grab(800ms);
        ASSERT_TRUE(grab.grabbed());
        insert(kDictated);
    }
    EXPECT_EQ(field->waitForLine("TEXT", 3000), kDictated.toUtf8().toBase64());
    EXPECT_EQ(m_lost.count(), 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

// The switcher brings another window to the front before it lets go: the words go there, and
// that window's fetch counts as the paste's.
TEST_F(PasteIntoGrabsTest, PastesIntoTheWindowTheSwitcherBroughtToTheFront) {
    QRect place;
    auto other = startField({}, &place);
    auto field = startField({}, &place);
    const qint64 otherPid = other->pid();
    {
        const KeyboardGrabber grab(1200ms,
                                   [otherPid](Display* display) { activateWindowOf(display, otherPid); });
        ASSERT_TRUE(grab.grabbed());
        insert(kDictated);
    }
    EXPECT_EQ(other->waitForLine("TEXT", 3000), kDictated.toUtf8().toBase64());
    EXPECT_EQ(field->lastLine("TEXT"), std::nullopt);
    EXPECT_EQ(m_lost.count(), 0);
}

// The field's own context menu is open (a popup's grab of keyboard and pointer) until the user
// closes it with Escape: the words land in the field after it, not in the menu.
TEST_F(PasteIntoGrabsTest, WaitsForAnOpenContextMenu) {
    QRect place;
    auto field = startField({}, &place);
    {
        XMouse mouse;
        ASSERT_TRUE(mouse.isValid());
        mouse.moveTo(place.center().x(), place.center().y());
        mouse.press(3);
        mouse.release(3);
    }
    ASSERT_TRUE(QTest::qWaitFor(keyboardGrabbedElsewhere, 5000)) << "the context menu did not open";
    std::thread user([] {
        std::this_thread::sleep_for(800ms);
        typeOnPhysicalKeyboard(XK_Escape, true);
        typeOnPhysicalKeyboard(XK_Escape, false);
    });
    insert(kDictated);
    user.join();
    EXPECT_EQ(field->waitForLine("TEXT", 3000), kDictated.toUtf8().toBase64());
    EXPECT_EQ(m_lost.count(), 0);
}

// A grab that outlasts the wait: the chord goes into it and is lost, which is said, and the
// clipboard is the user's again.
TEST_F(PasteIntoGrabsTest, SaysSoWhenTheGrabOutlastsTheWait) {
    QRect place;
    auto field = startField({}, &place);
    {
        const KeyboardGrabber grab(5000ms);
        ASSERT_TRUE(grab.grabbed());
        insert(kDictated);
        EXPECT_EQ(m_lost.count(), 1);
    }
    if (!m_lost.isEmpty())
        EXPECT_EQ(m_lost.first().first().toString(), kDictated);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    EXPECT_EQ(field->lastLine("TEXT"), std::nullopt);
}

// A drag selecting text is under way as the words come: the chord waits for the button to come
// up, so it never lands in the middle of the user's selection.
TEST_F(PasteIntoGrabsTest, WaitsForADragToEnd) {
    QRect place;
    auto field = startField({QStringLiteral("--text"), QStringLiteral("one two three four")}, &place);
    std::promise<void> dragging;
    std::future<void> dragStarted = dragging.get_future();
    std::thread user([&place, &dragging] {
        XMouse mouse;
        const int y = place.center().y();
        mouse.moveTo(place.left() + 30, y);
        mouse.press(1);
        mouse.moveTo(place.left() + 80, y);
        dragging.set_value();
        std::this_thread::sleep_for(800ms);
        mouse.moveTo(place.left() + 90, y);
        mouse.release(1);
    });
    dragStarted.wait();
    ASSERT_TRUE(field->waitForLine("BUTTON press"));
    insert(kDictated);
    user.join();
    // The paste's keys come after the drag's end, never inside it.
    EXPECT_TRUE(field->waitForLine("BUTTON release", 3000));
    EXPECT_EQ(field->waitForLine("KEY", 3000), QByteArray("Ctrl+V"));
    EXPECT_EQ(m_lost.count(), 0);
}
