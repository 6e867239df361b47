#include "platform/x11/XTestKeySynthesizer.h"

#include "base/ComponentLog.h"

#include "platform/x11/X11Support.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <initializer_list>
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
    QStringList terminalClasses;
    QString reason;

    KeyCode code(KeySym symbol) const { return XKeysymToKeycode(display.get(), symbol); }

    // Releases every modifier key that is down (a held push-to-talk Alt, say), so the chord
    // reaches the target without it. They are not pressed again afterwards: the user's own
    // release follows, and a re-press would make that release read as a lone modifier tap.
    void releaseHeldModifiers() {
        char keys[32] = {};
        XQueryKeymap(display.get(), keys);
        XModifierKeymap* map = XGetModifierMapping(display.get());
        if (!map)
            return;
        for (int modifier = 0; modifier < 8; ++modifier) {
            if (modifier == LockMapIndex)
                continue;
            for (int i = 0; i < map->max_keypermod; ++i) {
                const KeyCode key = map->modifiermap[modifier * map->max_keypermod + i];
                if (key != 0 && (keys[key / 8] & (1 << (key % 8))))
                    XTestFakeKeyEvent(display.get(), key, False, CurrentTime);
            }
        }
        XFreeModifiermap(map);
    }

    Result chord(std::initializer_list<KeySym> modifiers, KeySym key) {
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
        releaseHeldModifiers();
        for (KeyCode c : held)
            XTestFakeKeyEvent(display.get(), c, True, CurrentTime);
        XTestFakeKeyEvent(display.get(), main, True, CurrentTime);
        XTestFakeKeyEvent(display.get(), main, False, CurrentTime);
        for (auto it = held.rbegin(); it != held.rend(); ++it)
            XTestFakeKeyEvent(display.get(), *it, False, CurrentTime);
        XSync(display.get(), False);
        return Result::sent;
    }
};

XTestKeySynthesizer::XTestKeySynthesizer(QStringList terminalClasses)
    : d(std::make_unique<Private>()) {
    d->terminalClasses = std::move(terminalClasses);
    for (QString& name : d->terminalClasses)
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
}

XTestKeySynthesizer::~XTestKeySynthesizer() = default;

bool XTestKeySynthesizer::isAvailable() const {
    return d->display != nullptr;
}

QString XTestKeySynthesizer::unavailableReason() const {
    return d->reason;
}

bool XTestKeySynthesizer::frontIsTerminal() const {
    if (!d->display)
        return false;
    const auto windowClass = x11::windowClass(d->display.get(), x11::activeWindow(d->display.get()));
    if (!windowClass)
        return false;
    return d->terminalClasses.contains(windowClass->className.toLower()) ||
           d->terminalClasses.contains(windowClass->instance.toLower());
}

KeySynthesizer::Result XTestKeySynthesizer::paste() {
    if (frontIsTerminal())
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
