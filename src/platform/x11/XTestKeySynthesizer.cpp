#include "platform/x11/XTestKeySynthesizer.h"

#include "base/ComponentLog.h"

#include "platform/x11/UserInputHold.h"
#include "platform/x11/X11ChordGate.h"
#include "platform/x11/X11KeyHolders.h"
#include "platform/x11/X11Support.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <QThread>

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace quorvel {

namespace {
const ComponentLog& log() {
    static const ComponentLog instance("keys", "KeySynthesizer: ");
    return instance;
}
} // namespace

struct XTestKeySynthesizer::Private {
    x11::DisplayPtr display;
    std::shared_ptr<X11KeyHolders> holders;
    UserInputHold* inputHold = nullptr;
    UserInputHold* callersHold = nullptr; ///< taken by `holdUserInput`, until its release

    // The user's input held back for the keys sent while it lives, where a hold can be taken (not
    // while one stands already, nor while a key is down: a held push-to-talk key must never miss
    // its release).
    class HeldInput {
    public:
        explicit HeldInput(UserInputHold* hold)
            : m_hold(hold && hold->hold() ? hold : nullptr) {}
        ~HeldInput() {
            if (m_hold)
                m_hold->release();
        }
        HeldInput(const HeldInput&) = delete;
        HeldInput& operator=(const HeldInput&) = delete;

    private:
        UserInputHold* m_hold;
    };
    QStringList terminalClasses;
    QStringList primaryPasteClasses;
    QString reason;
    std::unique_ptr<X11ChordGate> gate;

    // What keeps `keys` from the window in front now: another program's keyboard grab (a switcher
    // would take them, and the release of the user's Alt commits the switch), a drag, or a finger
    // on one of them (the server drops the press of a key already down). A chord also goes into a
    // popup of the front program itself, which passes it on (a completion list) or keeps it (a
    // menu: no fetch follows, and the paste goes again). Text does not: a menu takes letters as
    // its entries' keys, so the letters are lost and one may pick an entry (the t of Cut).
    enum class Popup { letThrough, standsInTheWay };
    Hindrance wayFor(const std::vector<unsigned>& keys, Popup popup) {
        const Hindrance outcome = gate->check(display.get(), keys);
        if (outcome == Hindrance::none && popup == Popup::standsInTheWay &&
            gate->frontHoldsKeyboard(display.get()))
            return Hindrance::keyboardGrabbed;
        return outcome;
    }

    // One look before keys go out: none goes where `wayFor` says it would not reach the window as
    // the user left it. The caller waits for the way to clear.
    bool mayTypeNow(const std::vector<unsigned>& keys, Popup popup = Popup::letThrough) {
        const Hindrance outcome = wayFor(keys, popup);
        if (outcome == Hindrance::none)
            return true;
        log().info(QStringLiteral("not typing: %1")
                       .arg(outcome == Hindrance::keyboardGrabbed
                                ? QStringLiteral("a popup or another program holds the keyboard")
                            : outcome == Hindrance::buttonDown
                                ? QStringLiteral("a mouse button is down")
                                : QStringLiteral("a key to be pressed is held down")));
        return false;
    }

    KeyCode code(KeySym symbol) const { return XKeysymToKeycode(display.get(), symbol); }

    // Every key goes through here: written down first, so the key listener knows it for ours.
    void fake(KeyCode key, bool press) { holders->sendOwn(display.get(), key, press); }

    // A keycode that no key of the layout types and that `typeText` has not borrowed; 0 if none.
    KeyCode maskingKeycode() const {
        for (const KeyCode key : spareKeycodes()) {
            if (!borrowed.count(key))
                return key;
        }
        return 0;
    }

    // Keycodes without symbols that `typeText` maps to characters the layout lacks, and what each
    // holds now. They keep their symbol after a call, since the target may translate the key only
    // later; the next call maps them anew, and the destructor gives them back.
    std::map<KeyCode, KeySym> borrowed;

    struct Key {
        KeyCode code = 0;
        bool shift = false;
    };

    // A key of the current layout group that types `symbol` on its own or with Shift.
    std::optional<Key> layoutKey(KeySym symbol) const {
        const KeyCode key = code(symbol);
        if (key == 0 || borrowed.count(key))
            return std::nullopt;
        XkbStateRec state{};
        XkbGetState(display.get(), XkbUseCoreKbd, &state);
        for (int level = 0; level < 2; ++level) {
            if (XkbKeycodeToKeysym(display.get(), key, state.group, level) == symbol)
                return Key{key, level == 1};
        }
        return std::nullopt;
    }

    // The keys of the current layout that type `symbols`, each once.
    std::vector<unsigned> layoutKeysOf(const std::vector<KeySym>& symbols) const {
        std::vector<unsigned> keys;
        std::set<KeySym> looked;
        for (const KeySym symbol : symbols) {
            if (!looked.insert(symbol).second)
                continue;
            const std::optional<Key> key = layoutKey(symbol);
            if (key && std::find(keys.begin(), keys.end(), key->code) == keys.end())
                keys.push_back(key->code);
        }
        return keys;
    }

    std::vector<KeyCode> spareKeycodes() const {
        int first = 0, last = 0;
        XDisplayKeycodes(display.get(), &first, &last);
        int perCode = 0;
        KeySym* map = XGetKeyboardMapping(display.get(), KeyCode(first), last - first + 1, &perCode);
        std::vector<KeyCode> spare;
        if (!map)
            return spare;
        for (int key = first; key <= last; ++key) {
            bool empty = true;
            for (int i = 0; i < perCode && empty; ++i)
                empty = map[(key - first) * perCode + i] == NoSymbol;
            if (empty || borrowed.count(KeyCode(key)))
                spare.push_back(KeyCode(key));
        }
        XFree(map);
        return spare;
    }

    void mapKey(KeyCode key, KeySym symbol) {
        KeySym symbols[2] = {symbol, symbol};
        XChangeKeyboardMapping(display.get(), key, 2, symbols, 1);
        borrowed[key] = symbol;
    }

    void giveBackBorrowedKeys() {
        if (!display)
            return;
        for (const auto& [key, symbol] : borrowed) {
            KeySym none = NoSymbol;
            XChangeKeyboardMapping(display.get(), key, 1, &none, 1);
        }
        borrowed.clear();
        XSync(display.get(), False);
    }

    // Has the next key pressed get `modifiers` (key symbols) from a latch.
    void latch(std::initializer_list<KeySym> modifiers) {
        unsigned mask = 0;
        for (const KeySym symbol : modifiers)
            mask |= XkbKeysymToModifiers(display.get(), symbol);
        if (mask != 0)
            XkbLatchModifiers(display.get(), XkbUseCoreKbd, mask, mask);
    }

    // Under sticky keys the modifiers of the program's keys go as latches, as the user's own
    // keys would: a key pressed while a modifier key is down would turn sticky keys off.
    void tap(const Key& key, bool stickyKeys) {
        const KeyCode shift = code(XK_Shift_L);
        if (key.shift && stickyKeys)
            latch({XK_Shift_L});
        else if (key.shift)
            fake(shift, true);
        fake(key.code, true);
        fake(key.code, false);
        if (key.shift && !stickyKeys)
            fake(shift, false);
    }

    /// The modifiers held while `key` is typed `times` times.
    Result chord(std::initializer_list<KeySym> modifiers, KeySym key, int times = 1,
                 Popup popup = Popup::letThrough) {
        if (!display)
            return Result::unavailable;
        std::vector<KeyCode> held;
        for (KeySym symbol : modifiers)
            held.push_back(code(symbol));
        const KeyCode main = code(key);
        for (KeyCode c : held) {
            if (c == 0)
                return Result::unavailable;
        }
        if (main == 0) {
            log().warning(QStringLiteral("No key of the keyboard layout types the chord"));
            return Result::unavailable;
        }
        if (!mayTypeNow({main}, popup))
            return Result::blocked;
        const HeldInput heldInput(inputHold);
        const X11KeyHolders::Snapshot before =
            holders->letGoOfModifiers(display.get(), maskingKeycode(), X11KeyHolders::Keys::chord);
        // Under sticky keys the modifiers go as latches (see `tap`).
        const bool holdModifiers = !before.stickyKeys;
        if (holdModifiers) {
            for (KeyCode c : held)
                fake(c, true);
        }
        for (int i = 0; i < times; ++i) {
            if (!holdModifiers)
                latch(modifiers);
            fake(main, true);
            fake(main, false);
        }
        if (holdModifiers) {
            for (auto it = held.rbegin(); it != held.rend(); ++it)
                fake(*it, false);
        }
        holders->restore(display.get(), before, maskingKeycode());
        XSync(display.get(), False);
        return Result::sent;
    }
};

XTestKeySynthesizer::XTestKeySynthesizer(std::shared_ptr<SynthesizedKeyLedger> ledger,
                                         QStringList terminalClasses, QStringList primaryPasteClasses)
    : XTestKeySynthesizer(std::make_shared<X11KeyHolders>(std::move(ledger)), std::move(terminalClasses),
                          std::move(primaryPasteClasses)) {}

XTestKeySynthesizer::XTestKeySynthesizer(std::shared_ptr<X11KeyHolders> holders, QStringList terminalClasses,
                                         QStringList primaryPasteClasses)
    : d(std::make_unique<Private>()) {
    d->holders = holders ? std::move(holders) : std::make_shared<X11KeyHolders>();
    d->terminalClasses = std::move(terminalClasses);
    for (QString& name : d->terminalClasses)
        name = name.toLower();
    d->primaryPasteClasses = std::move(primaryPasteClasses);
    for (QString& name : d->primaryPasteClasses)
        name = name.toLower();
    if (qgetenv("XDG_SESSION_TYPE").toLower() == "wayland") {
        d->reason = x11::unavailableReason();
        return;
    }
    d->display = x11::openDisplay();
    if (!d->display) {
        d->reason = x11::unavailableReason();
        return;
    }
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d->display.get(), &event, &error, &major, &minor)) {
        d->display.reset();
        d->reason = QStringLiteral("The X server does not offer the XTest extension, which types the keys.");
    }
    if (d->display)
        d->gate = std::make_unique<X11ChordGate>();
}

XTestKeySynthesizer::~XTestKeySynthesizer() {
    d->giveBackBorrowedKeys();
}

bool XTestKeySynthesizer::holdUserInput() {
    UserInputHold* hold = d->inputHold;
    if (!d->display || d->callersHold || !hold || !hold->hold())
        return false;
    d->callersHold = hold;
    return true;
}

void XTestKeySynthesizer::releaseUserInput() {
    if (UserInputHold* hold = std::exchange(d->callersHold, nullptr))
        hold->release();
}

void XTestKeySynthesizer::setInputHold(UserInputHold* hold) {
    d->inputHold = hold;
}

bool XTestKeySynthesizer::isAvailable() const {
    return d->display != nullptr;
}

QString XTestKeySynthesizer::unavailableReason() const {
    return d->reason;
}

namespace {

// Which of the class lists hold the front window's class or instance: one X query for both.
struct FrontClass {
    bool terminal = false;
    bool pastesPrimary = false;
};

FrontClass frontClass(Display* display, const QStringList& terminals, const QStringList& primaryPasters) {
    if (!display)
        return {};
    const auto windowClass = x11::windowClass(display, x11::activeWindow(display));
    if (!windowClass)
        return {};
    const QString className = windowClass->className.toLower();
    const QString instance = windowClass->instance.toLower();
    const auto holds = [&](const QStringList& classes) {
        return classes.contains(className) || classes.contains(instance);
    };
    const bool pastesPrimary = holds(primaryPasters);
    return {pastesPrimary || holds(terminals), pastesPrimary};
}

} // namespace

bool XTestKeySynthesizer::frontIsTerminal() const {
    return frontClass(d->display.get(), d->terminalClasses, d->primaryPasteClasses).terminal;
}

bool XTestKeySynthesizer::frontPastesPrimary() const {
    return frontClass(d->display.get(), d->terminalClasses, d->primaryPasteClasses).pastesPrimary;
}

KeySynthesizer::PasteSource XTestKeySynthesizer::pasteSource() const {
    return frontPastesPrimary() ? PasteSource::primary : PasteSource::clipboard;
}

KeySynthesizer::Hindrance XTestKeySynthesizer::hindrance() {
    if (!d->display)
        return Hindrance::none;
    const FrontClass front = frontClass(d->display.get(), d->terminalClasses, d->primaryPasteClasses);
    const KeyCode key = d->code(front.pastesPrimary ? XK_Insert : XK_v);
    return d->gate->check(d->display.get(), {key});
}

bool XTestKeySynthesizer::frontHoldsKeyboard() {
    return d->display && d->gate->frontHoldsKeyboard(d->display.get());
}

KeySynthesizer::Result XTestKeySynthesizer::paste() {
    const FrontClass front = frontClass(d->display.get(), d->terminalClasses, d->primaryPasteClasses);
    if (front.pastesPrimary)
        return d->chord({XK_Shift_L}, XK_Insert);
    if (front.terminal)
        return d->chord({XK_Control_L, XK_Shift_L}, XK_v);
    return d->chord({XK_Control_L}, XK_v);
}

KeySynthesizer::Result XTestKeySynthesizer::undo() {
    if (!d->display)
        return Result::unavailable;
    if (frontIsTerminal())
        return Result::refused;
    return d->chord({XK_Control_L}, XK_z);
}

KeySynthesizer::Result XTestKeySynthesizer::copy() {
    if (!d->display)
        return Result::unavailable;
    if (frontIsTerminal())
        return Result::refused;
    return d->chord({XK_Control_L}, XK_c);
}

KeySynthesizer::Result XTestKeySynthesizer::selectBackward(int characters) {
    if (!d->display)
        return Result::unavailable;
    if (frontIsTerminal())
        return Result::refused;
    // A menu takes the arrows as its own, as it takes letters.
    return d->chord({XK_Shift_L}, XK_Left, characters, Private::Popup::standsInTheWay);
}

KeySynthesizer::Result XTestKeySynthesizer::collapseSelection() {
    if (!d->display)
        return Result::unavailable;
    if (frontIsTerminal())
        return Result::refused;
    return d->chord({}, XK_Right, 1, Private::Popup::standsInTheWay);
}

namespace {

// The keysym that types `character`: Latin-1 keysyms are the code points themselves, the rest of
// Unicode has keysyms of its own. Line breaks and tabs become the keys that make them; other
// control characters type nothing.
KeySym keysymFor(char32_t character, bool terminal) {
    if (character == U'\n' || character == U'\r' || character == 0x2028 || character == 0x2029)
        return terminal ? XK_space : XK_Return;
    if (character == U'\t')
        return XK_Tab;
    if (character < 0x20 || (character >= 0x7f && character < 0xa0))
        return NoSymbol;
    if (character <= 0xff)
        return character;
    return 0x01000000 | character;
}

// The keysyms that type `text`, in order.
std::vector<KeySym> keysymsOf(const QString& text, bool terminal) {
    std::vector<KeySym> symbols;
    const QList<uint> characters = text.toUcs4();
    for (qsizetype i = 0; i < characters.size(); ++i) {
        // A CR LF pair is one line break.
        if (characters[i] == U'\r' && i + 1 < characters.size() && characters[i + 1] == U'\n')
            continue;
        if (const KeySym symbol = keysymFor(characters[i], terminal); symbol != NoSymbol)
            symbols.push_back(symbol);
    }
    return symbols;
}

} // namespace

KeySynthesizer::Hindrance XTestKeySynthesizer::typingHindrance(const QString& text) {
    if (!d->display)
        return Hindrance::none;
    return d->wayFor(d->layoutKeysOf(keysymsOf(text, frontIsTerminal())), Private::Popup::standsInTheWay);
}

KeySynthesizer::Hindrance XTestKeySynthesizer::selectionHindrance() {
    if (!d->display)
        return Hindrance::none;
    return d->wayFor({d->code(XK_Left), d->code(XK_Right)}, Private::Popup::standsInTheWay);
}

KeySynthesizer::Result XTestKeySynthesizer::typeText(const QString& text) {
    if (!d->display)
        return Result::unavailable;
    const std::vector<KeySym> symbols = keysymsOf(text, frontIsTerminal());
    // A press of a key a finger holds is dropped: that letter would be missing.
    if (!d->mayTypeNow(d->layoutKeysOf(symbols), Private::Popup::standsInTheWay))
        return Result::blocked;
    const Private::HeldInput heldInput(d->inputHold);
    const X11KeyHolders::Snapshot before =
        d->holders->letGoOfModifiers(d->display.get(), d->maskingKeycode(), X11KeyHolders::Keys::text);
    std::vector<KeyCode> spare = d->spareKeycodes();
    std::map<KeySym, KeyCode> mappedNow;
    for (const KeySym symbol : symbols) {
        if (const auto key = d->layoutKey(symbol)) {
            d->tap(*key, before.stickyKeys);
            continue;
        }
        auto found = mappedNow.find(symbol);
        if (found == mappedNow.end()) {
            if (mappedNow.size() == spare.size()) {
                if (spare.empty()) {
                    log().warning(QStringLiteral("No free key to type a character the layout lacks"));
                    continue;
                }
                // Every free key holds a character of this text: let the target translate the
                // keys typed so far before they are mapped anew.
                XSync(d->display.get(), False);
                QThread::msleep(100);
                mappedNow.clear();
            }
            const KeyCode key = spare[mappedNow.size()];
            d->mapKey(key, symbol);
            XSync(d->display.get(), False);
            found = mappedNow.emplace(symbol, key).first;
        }
        d->tap(Private::Key{found->second, false}, before.stickyKeys);
    }
    d->holders->restore(d->display.get(), before, d->maskingKeycode());
    XSync(d->display.get(), False);
    return Result::sent;
}

QStringList XTestKeySynthesizer::defaultPrimaryPasteClasses() {
    return {QStringLiteral("xterm"), QStringLiteral("uxterm"), QStringLiteral("rxvt"),
            QStringLiteral("urxvt")};
}

QStringList XTestKeySynthesizer::defaultTerminalClasses() {
    return {
        QStringLiteral("xterm"),
        QStringLiteral("uxterm"),
        QStringLiteral("urxvt"),
        QStringLiteral("rxvt"),
        QStringLiteral("gnome-terminal"),
        QStringLiteral("gnome-terminal-server"),
        QStringLiteral("konsole"),
        QStringLiteral("xfce4-terminal"),
        QStringLiteral("mate-terminal"),
        QStringLiteral("lxterminal"),
        QStringLiteral("qterminal"),
        QStringLiteral("terminator"),
        QStringLiteral("tilix"),
        QStringLiteral("alacritty"),
        QStringLiteral("kitty"),
        QStringLiteral("st"),
        QStringLiteral("st-256color"),
        QStringLiteral("terminology"),
        QStringLiteral("sakura"),
        QStringLiteral("guake"),
        QStringLiteral("tilda"),
        QStringLiteral("yakuake"),
        QStringLiteral("wezterm"),
        QStringLiteral("org.wezfurlong.wezterm"),
        QStringLiteral("foot"),
        QStringLiteral("eterm"),
        QStringLiteral("roxterm"),
        QStringLiteral("cool-retro-term"),
        QStringLiteral("deepin-terminal"),
        QStringLiteral("termite"),
        QStringLiteral("kgx"),
        QStringLiteral("org.gnome.console"),
        QStringLiteral("ptyxis"),
    };
}

} // namespace quorvel
