// A paste while the user's desktop holds the keys or the mouse: another program's keyboard grab (a
// window switcher, an open menu) and a drag under way. Production X11 backends, the text field of
// another process in front, buttons and keys on the X server's own devices.
#include "DesktopFixtures.h"

#include "system/ClipboardManager.h"
#include "system/TextInserter.h"

#include "platform/backends/PlatformBackends.h"
#include "platform/x11/UserInputHold.h"

#include "support/XMouse.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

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
// is open, on a thread and connection of its own; `meanwhile` runs on that thread during the grab,
// `beforeLetGo` at its end, before the ungrab (a switcher's user lets go of Alt). It keeps the key
// events the grab took.
class KeyboardGrabber {
public:
    struct Key {
        KeySym symbol;
        bool press;
    };

    explicit KeyboardGrabber(std::chrono::milliseconds holdFor, std::function<void(Display*)> meanwhile = {},
                             std::function<void()> beforeLetGo = {}) {
        std::promise<bool> grabbed;
        std::future<bool> answer = grabbed.get_future();
        m_thread =
            std::thread([this, holdFor, meanwhile, beforeLetGo, grabbed = std::move(grabbed)]() mutable {
                Display* display = XOpenDisplay(nullptr);
                const bool ok =
                    display && XGrabKeyboard(display, DefaultRootWindow(display), False, GrabModeAsync,
                                             GrabModeAsync, CurrentTime) == GrabSuccess;
                if (display)
                    XSync(display, False);
                grabbed.set_value(ok);
                const auto end = std::chrono::steady_clock::now() + holdFor;
                if (ok && meanwhile) {
                    std::this_thread::sleep_for(300ms);
                    meanwhile(display);
                }
                while (display && std::chrono::steady_clock::now() < end) {
                    take(display);
                    std::this_thread::sleep_for(10ms);
                }
                if (display) {
                    if (beforeLetGo) {
                        beforeLetGo();
                        XSync(display, False);
                        take(display);
                    }
                    XUngrabKeyboard(display, CurrentTime);
                    XCloseDisplay(display);
                }
            });
        m_grabbed = answer.get();
    }
    ~KeyboardGrabber() {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool grabbed() const { return m_grabbed; }
    /// The keys the grab took; once the grabber has let go.
    std::vector<Key> keys() {
        if (m_thread.joinable())
            m_thread.join();
        return m_keys;
    }

private:
    void take(Display* display) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == KeyPress || event.type == KeyRelease)
                m_keys.push_back({XLookupKeysym(&event.xkey, 0), event.type == KeyPress});
        }
    }

    std::thread m_thread;
    bool m_grabbed = false;
    std::vector<Key> m_keys;
};

// A client that follows the focus events of the window with the input focus and its ancestors,
// as xterm and vim do to report focus to the program inside.
class FocusEventWatcher {
public:
    FocusEventWatcher()
        : m_display(XOpenDisplay(nullptr)) {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(m_display, &focus, &revert);
        const Window root = DefaultRootWindow(m_display);
        for (Window window = focus; window != None && window != PointerRoot && window != root;) {
            XSelectInput(m_display, window, FocusChangeMask);
            Window rootReturn = None, parent = None;
            Window* children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(m_display, window, &rootReturn, &parent, &children, &count))
                break;
            if (children)
                XFree(children);
            window = parent;
        }
        XSync(m_display, False);
    }
    ~FocusEventWatcher() { XCloseDisplay(m_display); }
    /// The focus events that arrived since the start.
    int count() {
        XSync(m_display, False);
        while (XPending(m_display) > 0) {
            XEvent event;
            XNextEvent(m_display, &event);
            if (event.type == FocusIn || event.type == FocusOut)
                ++m_count;
        }
        return m_count;
    }

private:
    Display* m_display;
    int m_count = 0;
};

// A popup of this process that grabs the keyboard the moment it is made, as a quick program does
// on a busy machine: made, mapped and grabbed while the server serves this connection alone, so
// no other client can select its events before the grab begins.
class PopupGrabbedAtOnce {
public:
    explicit PopupGrabbedAtOnce(bool menu)
        : m_display(XOpenDisplay(nullptr)) {
        const Window root = DefaultRootWindow(m_display);
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        XGrabServer(m_display);
        m_popup = XCreateWindow(m_display, root, 100, 100, 120, 60, 0, CopyFromParent, InputOutput,
                                CopyFromParent, CWOverrideRedirect, &attributes);
        if (menu) {
            const Atom type = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE", False);
            const Atom popupMenu = XInternAtom(m_display, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False);
            XChangeProperty(m_display, m_popup, type, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&popupMenu), 1);
        }
        XMapWindow(m_display, m_popup);
        m_grabbed = XGrabKeyboard(m_display, m_popup, False, GrabModeAsync, GrabModeAsync, CurrentTime) ==
                    GrabSuccess;
        XUngrabServer(m_display);
        XSync(m_display, False);
    }
    ~PopupGrabbedAtOnce() {
        XUngrabKeyboard(m_display, CurrentTime);
        XDestroyWindow(m_display, m_popup);
        XCloseDisplay(m_display);
    }
    bool grabbed() const { return m_grabbed; }

private:
    Display* m_display;
    Window m_popup = None;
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

// The real key synthesizer, with a finger that comes down on `key` just after the way to the
// window in front was looked at and found clear, as a fast typist's may, and lifts `rest` later.
// With `atChord`, it comes down as that chord (the first, the second) is about to go, after every
// look before it: as the chord takes the user's input.
class FingerAfterTheLook final : public KeySynthesizer {
public:
    FingerAfterTheLook(KeySynthesizer* keys, KeySym key, std::chrono::milliseconds rest, int atChord = 0)
        : m_keys(keys)
        , m_key(key)
        , m_rest(rest)
        , m_atChord(atChord) {}
    ~FingerAfterTheLook() override {
        if (m_lift.joinable())
            m_lift.join();
    }

    bool isAvailable() const override { return m_keys->isAvailable(); }
    QString unavailableReason() const override { return m_keys->unavailableReason(); }
    PasteSource pasteSource() const override { return m_keys->pasteSource(); }
    Hindrance hindrance() override { return comeDownAfter(m_keys->hindrance()); }
    Hindrance typingHindrance(const QString& text) override {
        return comeDownAfter(m_keys->typingHindrance(text));
    }
    bool frontHoldsKeyboard() override { return m_keys->frontHoldsKeyboard(); }
    Result paste() override { return m_keys->paste(); }
    Result undo() override { return m_keys->undo(); }
    Result copy() override { return m_keys->copy(); }
    bool holdUserInput() override {
        if (++m_holds == m_atChord)
            comeDown();
        return m_keys->holdUserInput();
    }
    void releaseUserInput() override { m_keys->releaseUserInput(); }
    Result typeText(const QString& text) override { return m_keys->typeText(text); }

private:
    Hindrance comeDownAfter(Hindrance seen) {
        if (seen == Hindrance::none && m_atChord == 0)
            comeDown();
        return seen;
    }
    void comeDown() {
        if (m_lift.joinable())
            return;
        typeOnPhysicalKeyboard(m_key, true);
        m_lift = std::thread([key = m_key, rest = m_rest] {
            std::this_thread::sleep_for(rest);
            typeOnPhysicalKeyboard(key, false);
        });
    }

    KeySynthesizer* m_keys;
    KeySym m_key;
    std::chrono::milliseconds m_rest;
    int m_atChord;
    int m_holds = 0;
    std::thread m_lift;
};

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

    // A GTK entry of another process, in front.
    std::unique_ptr<FixtureProcess> startGtkEntry() {
        auto entry = std::make_unique<FixtureProcess>();
        EXPECT_TRUE(entry->start(QStringLiteral("zenity"), {QStringLiteral("--entry"),
                                                            QStringLiteral("--title=Quorvel paste target")}));
        EXPECT_TRUE(waitUntilInFront(entry->pid()));
        return entry;
    }

    // Starts an insertion and lets the test go on; the token once it has ended. `asked` counts the
    // times the paste asked whether it may go on, as it does throughout each of its waits.
    std::shared_ptr<std::optional<InsertionToken>> startInsert(const QString& text,
                                                               std::shared_ptr<int> asked) {
        auto token = std::make_shared<std::optional<InsertionToken>>();
        [](TextInserter* inserter, QString text, std::shared_ptr<int> asked,
           std::shared_ptr<std::optional<InsertionToken>> token) -> QCoro::Task<> {
            // Named before the call: this compiler may destroy a closure made within the awaited
            // call's arguments twice.
            std::function<bool()> mayType = [asked] {
                ++*asked;
                return true;
            };
            *token = co_await inserter->insert(text, {}, std::move(mayType));
        }(&m_inserter, text, asked, token);
        return token;
    }

    // Inserts `text` and, once the paste is waiting (it has asked twice more whether it may go on),
    // taps `key` as the user would; how the insertion ended.
    std::optional<InsertionToken> insertTappingWhileItWaits(const QString& text, KeySym key) {
        auto asked = std::make_shared<int>(0);
        auto token = startInsert(text, asked);
        EXPECT_TRUE(QTest::qWaitFor([&] { return *asked >= 3; }, 30000)) << "the paste did not wait";
        EXPECT_TRUE(tap(key));
        EXPECT_TRUE(QTest::qWaitFor([&] { return token->has_value(); }, 40000));
        return *token;
    }

    // Right-clicks the middle of `place`; whether a menu opened (its grab holds the keyboard).
    // Looked for without a grab of our own, which could take the moment the menu grabs the
    // keyboard: the menu would be open without its grab.
    bool openContextMenu(const QRect& place) {
        XMouse mouse;
        if (!mouse.isValid())
            return false;
        mouse.moveTo(place.center().x(), place.center().y());
        mouse.press(3);
        mouse.release(3);
        return QTest::qWaitFor([this] { return m_backends.keys->frontHoldsKeyboard(); }, 30000);
    }

    static bool tap(KeySym key) {
        return typeOnPhysicalKeyboard(key, true) && typeOnPhysicalKeyboard(key, false);
    }

    // An inserter over the same backends that waits at most `grabWait` for a grab to end.
    std::unique_ptr<TextInserter> inserterWaitingAtMost(std::chrono::milliseconds grabWait) {
        TextInserter::Options options;
        options.grabWait = grabWait;
        return std::make_unique<TextInserter>(&m_clipboard, m_backends.keys.get(),
                                              m_backends.frontWindow.get(),
                                              m_backends.clipboardRequests.get(), &Clock::system(), options);
    }

    // An owner of the clipboard that never answers one of its formats: no snapshot of it is
    // whole, so the text is typed key by key; and the clipboard as read for an insertion to come.
    TextInserter::SavedClipboard clipboardOfAStuckOwner(FixtureProcess& owner) {
        EXPECT_TRUE(owner.start(fixtureProgram(QStringLiteral("quorvel_test_stuck_clipboard_owner")), {}));
        EXPECT_TRUE(owner.waitForLine("READY"));
        TextInserter::SavedClipboard saved = QCoro::waitFor(m_inserter.readClipboard());
        EXPECT_FALSE(saved.snapshot.complete);
        return saved;
    }

    static std::optional<QString> fieldText(FixtureProcess& field) {
        const std::optional<QByteArray> line = field.lastLine("TEXT");
        if (!line)
            return std::nullopt;
        return QString::fromUtf8(QByteArray::fromBase64(*line));
    }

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
    EXPECT_EQ(field->waitForLine("TEXT"), kDictated.toUtf8().toBase64());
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
    EXPECT_EQ(other->waitForLine("TEXT"), kDictated.toUtf8().toBase64());
    EXPECT_EQ(field->lastLine("TEXT"), std::nullopt);
    EXPECT_EQ(m_lost.count(), 0);
}

// The field's own context menu is open as the words come. Its grab is the front program's own,
// as a completion list's is, and nothing on the X server tells the two apart: the chord goes to
// the menu, which keeps it. The user then closes the menu with Escape (the chord goes again once
// it has closed) or, seeing no words, picks the menu's own Paste (its fetch is the paste's, and no
// second chord follows). Either way the words land in the field once, and a key typed after the
// paste lands after them.
TEST_F(PasteIntoGrabsTest, AChordAContextMenuKeptLandsOnce) {
    const struct {
        const char* name;
        KeySym key;
        std::chrono::milliseconds after; ///< from the words' coming
        QStringList fieldOptions;
    } closings[] = {{"Escape", XK_Escape, 800ms, {}},
                    // once the paste is waiting for the menu to close
                    {"the menu's Paste", XK_p, 1500ms, {}},
                    // a busy program fetches well after its menu has gone
                    {"the menu's Paste, late",
                     XK_p,
                     1500ms,
                     {QStringLiteral("--slow-menu-paste"), QStringLiteral("600")}}};
    for (const auto& closing : closings) {
        SCOPED_TRACE(closing.name);
        QRect place;
        auto field = startField(closing.fieldOptions, &place);
        ASSERT_TRUE(openContextMenu(place)) << "the context menu did not open";
        EXPECT_TRUE(m_backends.keys->frontHoldsKeyboard());
        const KeySym key = closing.key;
        const auto after = closing.after;
        std::thread user([key, after] {
            std::this_thread::sleep_for(after);
            typeOnPhysicalKeyboard(key, true);
            typeOnPhysicalKeyboard(key, false);
        });
        insert(kDictated);
        user.join();
        ASSERT_TRUE(typeOnPhysicalKeyboard(XK_period, true));
        ASSERT_TRUE(typeOnPhysicalKeyboard(XK_period, false));
        const QByteArray once = (kDictated + QLatin1Char('.')).toUtf8().toBase64();
        EXPECT_TRUE(QTest::qWaitFor([&] { return field->lastLine("TEXT") == once; }, 10000))
            << QByteArray::fromBase64(field->lastLine("TEXT").value_or(QByteArray())).constData();
        EXPECT_EQ(m_lost.count(), 0);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    }
}

// The text is typed key by key (the clipboard's owner does not answer) while the field's own
// context menu is open: a letter never goes into the menu, where it would be lost or pick an entry
// (the t of "the" is Cut's key, and would cut the user's selected line). The typing waits for the
// menu to close, then types the words whole; a menu left open past the wait keeps the words, said.
TEST_F(PasteIntoGrabsTest, TypedTextWaitsForTheFieldsOwnMenuToClose) {
    const QString words = QStringLiteral("the words");
    for (const bool userCloses : {true, false}) {
        SCOPED_TRACE(userCloses ? "closed with Escape" : "left open");
        FixtureProcess owner;
        const TextInserter::SavedClipboard saved = clipboardOfAStuckOwner(owner);
        QRect place;
        auto field = startField(
            {QStringLiteral("--text"), QStringLiteral("my line"), QStringLiteral("--select")}, &place);
        ASSERT_TRUE(openContextMenu(place)) << "the context menu did not open";
        // Only the menu left open needs a wait short enough to run out here.
        const std::unique_ptr<TextInserter> inserter = inserterWaitingAtMost(userCloses ? 30000ms : 2000ms);
        QSignalSpy lost{inserter.get(), &TextInserter::pasteNotFetched};
        std::thread user([userCloses] {
            if (!userCloses)
                return;
            std::this_thread::sleep_for(800ms);
            typeOnPhysicalKeyboard(XK_Escape, true);
            typeOnPhysicalKeyboard(XK_Escape, false);
        });
        const InsertionToken token = QCoro::waitFor(inserter->insert(words, {}, {}, saved));
        user.join();
        if (userCloses) {
            EXPECT_TRUE(token.typed);
            // Typed over the selection, as a paste would be.
            EXPECT_TRUE(QTest::qWaitFor([&] { return fieldText(*field) == words; }, 10000))
                << fieldText(*field).value_or(QString()).toStdString();
            EXPECT_EQ(lost.count(), 0);
        } else {
            EXPECT_FALSE(token.typed);
            ASSERT_EQ(lost.count(), 1);
            EXPECT_EQ(lost.first().first().toString(), words);
            EXPECT_TRUE(keyboardGrabbedElsewhere()) << "the menu took a key";
            ASSERT_TRUE(typeOnPhysicalKeyboard(XK_Escape, true));
            ASSERT_TRUE(typeOnPhysicalKeyboard(XK_Escape, false));
            ASSERT_TRUE(QTest::qWaitFor([] { return !keyboardGrabbedElsewhere(); }, 10000));
            EXPECT_EQ(fieldText(*field), std::nullopt) << "the field's line changed";
        }
        // The user's clipboard is its owner's still, nothing cut onto it.
        EXPECT_EQ(clipboardAs(QStringLiteral("UTF8_STRING")), QByteArray("stuck owner text"));
    }
}

// A grab that outlasts the wait: no chord goes into it, the words are said to be kept, and the
// clipboard is the user's again.
TEST_F(PasteIntoGrabsTest, SaysSoWhenTheGrabOutlastsTheWait) {
    QRect place;
    auto field = startField({}, &place);
    const std::unique_ptr<TextInserter> inserter = inserterWaitingAtMost(1000ms);
    QSignalSpy lost{inserter.get(), &TextInserter::pasteNotFetched};
    KeyboardGrabber grab(2500ms);
    ASSERT_TRUE(grab.grabbed());
    QCoro::waitFor(inserter->insert(kDictated));
    ASSERT_EQ(lost.count(), 1);
    EXPECT_EQ(lost.first().first().toString(), kDictated);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    EXPECT_TRUE(grab.keys().empty()) << "a key went into the grab";
    EXPECT_EQ(field->lastLine("TEXT"), std::nullopt);
}

// A window switcher stays open while the user holds Alt, past any short wait: the paste never
// lets go of that Alt (which would commit the switch) and types nothing into the switcher; it
// lands once the user let go.
TEST_F(PasteIntoGrabsTest, ASwitcherHeldOpenKeepsTheUsersAltAndThePasteFollowsIt) {
    QRect place;
    auto field = startField({}, &place);
    ASSERT_TRUE(typeOnPhysicalKeyboard(XK_Alt_L, true));
    {
        KeyboardGrabber grab(3500ms, {}, [] { typeOnPhysicalKeyboard(XK_Alt_L, false); });
        ASSERT_TRUE(grab.grabbed());
        insert(kDictated);
        const std::vector<KeyboardGrabber::Key> keys = grab.keys();
        ASSERT_EQ(keys.size(), 1u) << "the switcher got keys of the paste";
        EXPECT_EQ(keys[0].symbol, KeySym(XK_Alt_L));
        EXPECT_FALSE(keys[0].press);
    }
    EXPECT_EQ(field->waitForLine("TEXT"), kDictated.toUtf8().toBase64());
    EXPECT_EQ(m_lost.count(), 0);
}

// Pastes are looked at without touching the window in front: no focus event reaches it (a grab
// of the program's own to learn of other grabs would send four per paste, which xterm passes to
// the program inside and vim runs FocusLost for).
TEST_F(PasteIntoGrabsTest, NoFocusEventReachesTheWindowInFrontOverPastes) {
    QRect place;
    auto field = startField({}, &place);
    FocusEventWatcher watcher;
    for (int i = 0; i < 3; ++i) {
        insert(kDictated);
        ASSERT_TRUE(field->waitForLine("TEXT"));
    }
    EXPECT_EQ(watcher.count(), 0);
    EXPECT_EQ(m_lost.count(), 0);
}

// The field's own completion list is open as the words come (a popup that holds the keyboard and
// passes keys on to its field): it is no hindrance, and the words land at once.
TEST_F(PasteIntoGrabsTest, TheFieldsOwnCompletionListCostsNoWait) {
    QRect place;
    auto field = startField({QStringLiteral("--completer")}, &place);
    ASSERT_TRUE(typeOnPhysicalKeyboard(XK_d, true));
    ASSERT_TRUE(typeOnPhysicalKeyboard(XK_d, false));
    ASSERT_TRUE(field->waitForLine("TEXT"));
    // Looked for without a grab of our own (see `openContextMenu`).
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_backends.keys->frontHoldsKeyboard(); }, 30000))
        << "the completion list did not open";
    EXPECT_EQ(m_backends.keys->hindrance(), KeySynthesizer::Hindrance::none);
    insert(kDictated);
    EXPECT_EQ(field->waitForLine("TEXT"), (QStringLiteral("d") + kDictated).toUtf8().toBase64());
    EXPECT_EQ(m_lost.count(), 0);
}

// A popup grabs the keyboard the moment it is made, before the look's watcher could follow the new
// window: whose it is and what it is still decide. The front program's list lets a chord through
// and holds typed text back; its menu, or another program's popup, holds both back.
TEST_F(PasteIntoGrabsTest, APopupGrabbingAsItIsMadeIsToldAsAnyOther) {
    using Hindrance = KeySynthesizer::Hindrance;
    QWidget ours;
    ours.resize(300, 80);
    ours.show();
    ours.activateWindow();
    ASSERT_TRUE(waitUntilInFront(QCoreApplication::applicationPid()));
    const struct {
        const char* name;
        bool menu;
        bool fieldInFront; ///< another program's window is in front, not ours
        Hindrance chord;
    } popups[] = {{"the front program's list", false, false, Hindrance::none},
                  {"the front program's menu", true, false, Hindrance::keyboardGrabbed},
                  {"another program's list", false, true, Hindrance::keyboardGrabbed}};
    for (const auto& popup : popups) {
        SCOPED_TRACE(popup.name);
        QRect place;
        std::unique_ptr<FixtureProcess> field;
        if (popup.fieldInFront)
            field = startField({}, &place);
        {
            const PopupGrabbedAtOnce grab(popup.menu);
            ASSERT_TRUE(grab.grabbed());
            EXPECT_EQ(m_backends.keys->hindrance(), popup.chord);
            EXPECT_EQ(m_backends.keys->frontHoldsKeyboard(), popup.chord == Hindrance::none);
            EXPECT_EQ(m_backends.keys->typingHindrance(QStringLiteral("words")), Hindrance::keyboardGrabbed);
        }
        EXPECT_EQ(m_backends.keys->typingHindrance(QStringLiteral("words")), Hindrance::none);
    }
}

// The program's own menu is open when the words are due: the paste waits with the event loop
// free, so the menu can close, and the words then land in the window in front.
TEST_F(PasteIntoGrabsTest, TheProgramsOwnMenuClosesWhileThePasteWaits) {
    QRect place;
    auto field = startField({}, &place);
    QMenu menu;
    menu.addAction(QStringLiteral("Paste Last Transcript"));
    menu.popup(place.center());
    ASSERT_TRUE(QTest::qWaitFor(keyboardGrabbedElsewhere, 30000)) << "the menu did not open";
    EXPECT_EQ(m_backends.keys->hindrance(), KeySynthesizer::Hindrance::keyboardGrabbed);
    QTimer::singleShot(300ms, &menu, &QMenu::close);
    insert(kDictated);
    EXPECT_FALSE(menu.isVisible());
    EXPECT_EQ(field->waitForLine("TEXT"), kDictated.toUtf8().toBase64());
    EXPECT_EQ(m_lost.count(), 0);
}

// A finger is on V as the words land: the server would drop the chord's V press. The paste waits
// for the finger to let go, however long it rests there (its key repeats meanwhile), and lands.
TEST_F(PasteIntoGrabsTest, AFingerOnVDelaysThePasteUntilItLetsGo) {
    for (const auto rest : {300ms, 1500ms}) {
        SCOPED_TRACE(rest.count());
        QRect place;
        auto field = startField({}, &place);
        ASSERT_TRUE(typeOnPhysicalKeyboard(XK_v, true));
        ASSERT_TRUE(field->waitForLine("TEXT"));
        std::thread user([rest] {
            std::this_thread::sleep_for(rest);
            typeOnPhysicalKeyboard(XK_v, false);
        });
        insert(kDictated);
        user.join();
        const QRegularExpression vsThenWords(QStringLiteral("^v+") + QRegularExpression::escape(kDictated) +
                                             QLatin1Char('$'));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return vsThenWords
                    .match(QString::fromUtf8(QByteArray::fromBase64(field->lastLine("TEXT").value_or(""))))
                    .hasMatch();
            },
            10000));
        EXPECT_EQ(m_lost.count(), 0);
    }
}

// A finger comes down on a key to be pressed just after the way was looked at and found clear (a
// fast typist's V, or a letter of text typed key by key): the keys find it down, and it is waited
// for as any finger on such a key. The words land once it lifts, after the finger's letter.
TEST_F(PasteIntoGrabsTest, AFingerComeDownAsTheKeysGoIsWaitedFor) {
    const struct {
        const char* road;
        KeySym key;
        QString letter;
        QString text;
        bool typed; ///< the clipboard's owner does not answer: the text is typed key by key
    } roads[] = {{"chord", XK_v, QStringLiteral("v"), kDictated, false},
                 {"typed", XK_a, QStringLiteral("a"), QStringLiteral("have a look"), true}};
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        FixtureProcess owner;
        std::optional<TextInserter::SavedClipboard> saved;
        if (road.typed)
            saved = clipboardOfAStuckOwner(owner);
        QRect place;
        auto field = startField({}, &place);
        FingerAfterTheLook keys(m_backends.keys.get(), road.key, 150ms);
        TextInserter inserter{&m_clipboard, &keys, m_backends.frontWindow.get(),
                              m_backends.clipboardRequests.get()};
        QSignalSpy lost{&inserter, &TextInserter::pasteNotFetched};
        const InsertionToken token = QCoro::waitFor(inserter.insert(road.text, {}, {}, saved));
        EXPECT_TRUE(token.typed);
        EXPECT_TRUE(QTest::qWaitFor([&] { return fieldText(*field) == road.letter + road.text; }, 10000))
            << fieldText(*field).value_or(QString()).toStdString();
        EXPECT_EQ(lost.count(), 0);
    }
}

// The field's own context menu kept the first chord; as the second goes, after the menu closed, a
// finger comes down on V: that chord is waited for as the first would be, and the words land once,
// after the finger's letter.
TEST_F(PasteIntoGrabsTest, AFingerComeDownAsTheChordAfterAKeptOneGoesIsWaitedFor) {
    QRect place;
    auto field = startField({}, &place);
    ASSERT_TRUE(openContextMenu(place)) << "the context menu did not open";
    FingerAfterTheLook keys(m_backends.keys.get(), XK_v, 150ms, 2);
    TextInserter inserter{&m_clipboard, &keys, m_backends.frontWindow.get(),
                          m_backends.clipboardRequests.get()};
    QSignalSpy lost{&inserter, &TextInserter::pasteNotFetched};
    std::thread user([] {
        std::this_thread::sleep_for(800ms);
        typeOnPhysicalKeyboard(XK_Escape, true);
        typeOnPhysicalKeyboard(XK_Escape, false);
    });
    const InsertionToken token = QCoro::waitFor(inserter.insert(kDictated));
    user.join();
    EXPECT_TRUE(token.typed);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fieldText(*field) == QStringLiteral("v") + kDictated; }, 10000))
        << fieldText(*field).value_or(QString()).toStdString();
    EXPECT_EQ(lost.count(), 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

// A caller's hold of the user's input (a replacement that made a selection under it) with little
// time left, and another program's grab in the way: the paste gives up while the hold still
// stands, so the caller can undo its selection before the user's keys are handed on.
TEST_F(PasteIntoGrabsTest, AWaitUnderACallersHoldEndsBeforeTheHold) {
    QRect place;
    auto field = startField({}, &place);
    UserInputHold* hold = m_backends.inputHold.get();
    ASSERT_TRUE(hold->hold());
    KeyboardGrabber grab(4000ms);
    ASSERT_TRUE(grab.grabbed());
    ASSERT_TRUE(QTest::qWaitFor([hold] { return hold->timeLeft() < 2500ms; }, 5000));
    const auto inTime = [hold] { return hold->timeLeft() >= 1300ms; };
    const InsertionToken inserted = QCoro::waitFor(m_inserter.insert(kDictated, {}, inTime));
    EXPECT_FALSE(inserted.typed);
    EXPECT_TRUE(hold->isHeld()) << "the hold ran out during the paste's wait";
    hold->release();
    EXPECT_TRUE(grab.keys().empty()) << "a key went into the grab";
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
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
    EXPECT_TRUE(field->waitForLine("BUTTON release"));
    EXPECT_EQ(field->waitForLine("KEY"), QByteArray("Ctrl+V"));
    EXPECT_EQ(m_lost.count(), 0);
}

// A GTK field's context menu is open as the words come (opened with Shift+F10, as with a right
// click): its window says it is a menu, so the paste waits for it to close, and the clipboard stays
// the user's meanwhile. The user, seeing no words, picks the menu's Paste: it pastes what the user
// copied, and the words follow once. Closed with Escape, the words come alone.
TEST_F(PasteIntoGrabsTest, AGtkMenuOpenAsTheWordsComePastesTheUsersClipboardAndTheWordsOnce) {
    const struct {
        const char* name;
        KeySym key;
        QString entered;
    } closings[] = {{"the menu's Paste", XK_p, QStringLiteral("kept") + kDictated},
                    {"Escape", XK_Escape, kDictated}};
    for (const auto& closing : closings) {
        SCOPED_TRACE(closing.name);
        m_lost.clear();
        auto entry = startGtkEntry();
        ASSERT_TRUE(typeOnPhysicalKeyboard(XK_Shift_L, true));
        ASSERT_TRUE(tap(XK_F10));
        ASSERT_TRUE(typeOnPhysicalKeyboard(XK_Shift_L, false));
        // Looked for without a grab of our own (see `openContextMenu`): the menu's grab is all
        // that holds the keyboard here.
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return m_backends.keys->hindrance() == KeySynthesizer::Hindrance::keyboardGrabbed; },
            30000))
            << "the context menu did not open";
        const std::optional<InsertionToken> token = insertTappingWhileItWaits(kDictated, closing.key);
        ASSERT_TRUE(token);
        EXPECT_TRUE(token->typed);
        ASSERT_TRUE(tap(XK_Return));
        EXPECT_EQ(QString::fromUtf8(entry->waitForExit()).trimmed().toStdString(),
                  closing.entered.toStdString());
        EXPECT_EQ(m_lost.count(), 0);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
    }
}

// The user pastes their own clipboard with Ctrl+V and still holds it as the words come: the paste
// waits for V to come up, each auto-repeat meanwhile pastes what the user copied, and the words
// land once, after them.
TEST_F(PasteIntoGrabsTest, TheUsersOwnPasteHeldAsTheWordsComeRepeatsTheirClipboard) {
    QRect place;
    auto field = startField({}, &place);
    const auto fieldText = [&field] {
        return QString::fromUtf8(QByteArray::fromBase64(field->lastLine("TEXT").value_or(QByteArray())));
    };
    ASSERT_TRUE(typeOnPhysicalKeyboard(XK_Control_L, true));
    ASSERT_TRUE(typeOnPhysicalKeyboard(XK_v, true));
    ASSERT_TRUE(field->waitForLine("TEXT"));
    auto asked = std::make_shared<int>(0);
    auto token = startInsert(kDictated, asked);
    ASSERT_TRUE(QTest::qWaitFor([&] { return *asked >= 3; }, 30000)) << "the paste did not wait";
    // Two auto-repeats' worth of pasting while the paste waits.
    const qsizetype waitedAt = fieldText().size();
    EXPECT_TRUE(QTest::qWaitFor([&] { return fieldText().size() >= waitedAt + 8; }, 10000));
    ASSERT_TRUE(typeOnPhysicalKeyboard(XK_v, false));
    ASSERT_TRUE(typeOnPhysicalKeyboard(XK_Control_L, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return token->has_value(); }, 40000));
    EXPECT_TRUE((*token)->typed);
    const QRegularExpression keptThenWords(QStringLiteral("^(kept)+") +
                                           QRegularExpression::escape(kDictated) + QLatin1Char('$'));
    EXPECT_TRUE(QTest::qWaitFor([&] { return keptThenWords.match(fieldText()).hasMatch(); }, 10000))
        << fieldText().toStdString();
    EXPECT_EQ(m_lost.count(), 0);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

// The field's own context menu kept the chord, and the user picks its Cut or Copy on the selected
// line: the clipboard then holds the user's line, and a second chord would paste it back over the
// words' place. None goes: the words are said kept, and the line stays on the clipboard (and cut).
TEST_F(PasteIntoGrabsTest, AfterTheMenuKeptTheChordItsCutOrCopyIsTheUsers) {
    const QString line = QStringLiteral("one two three");
    const struct {
        const char* name;
        KeySym key;
    } picks[] = {{"Cut", XK_t}, {"Copy", XK_c}};
    for (const auto& pick : picks) {
        SCOPED_TRACE(pick.name);
        m_lost.clear();
        QRect place;
        auto field = startField({QStringLiteral("--text"), line, QStringLiteral("--select")}, &place);
        ASSERT_TRUE(openContextMenu(place)) << "the context menu did not open";
        // Asked once before the chord, then throughout the wait for the menu to close.
        const std::optional<InsertionToken> token = insertTappingWhileItWaits(kDictated, pick.key);
        ASSERT_TRUE(token);
        EXPECT_FALSE(token->typed);
        EXPECT_EQ(m_lost.count(), 1);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), line);
        // Nothing was pasted over the cut (or still selected) line: a key typed now stands alone.
        ASSERT_TRUE(tap(XK_period));
        const QByteArray alone = QByteArray(".").toBase64();
        EXPECT_TRUE(QTest::qWaitFor([&] { return field->lastLine("TEXT") == alone; }, 10000))
            << QByteArray::fromBase64(field->lastLine("TEXT").value_or(QByteArray())).constData();
    }
}
