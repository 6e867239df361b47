#include "platform/x11/X11EventTapConnection.h"

#include "base/ComponentLog.h"
#include "platform/x11/KeyCodeTable.h"
#include "platform/x11/SynthesizedKeyLedger.h"
#include "platform/x11/X11InputDeviceState.h"
#include "platform/x11/X11Support.h"

#include <QSocketNotifier>

#include <X11/XKBlib.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace quorvel {

namespace {
const ComponentLog& log() {
    static const ComponentLog instance("eventtap", "X11EventTap: ");
    return instance;
}

// Modifier index (0..7) whose keys include one with any of these symbols; -1 when none does.
int modifierIndexOf(Display* display, std::initializer_list<KeySym> symbols) {
    XModifierKeymap* map = XGetModifierMapping(display);
    if (!map)
        return -1;
    int found = -1;
    for (int index = 0; index < 8 && found < 0; ++index) {
        for (int k = 0; k < map->max_keypermod; ++k) {
            const KeyCode keycode = map->modifiermap[index * map->max_keypermod + k];
            if (keycode == 0)
                continue;
            const KeySym symbol = XkbKeycodeToKeysym(display, keycode, 0, 0);
            if (std::find(symbols.begin(), symbols.end(), symbol) != symbols.end()) {
                found = index;
                break;
            }
        }
    }
    XFreeModifiermap(map);
    return found;
}

} // namespace

X11EventTapConnection::X11EventTapConnection(EventTap::Handler* handler,
                                             std::shared_ptr<SynthesizedKeyLedger> ledger)
    : m_handler(handler)
    , m_ledger(std::move(ledger)) {}

X11EventTapConnection::~X11EventTapConnection() {
    delete m_notifier;
    if (m_display) {
        releaseGrabs();
        XCloseDisplay(m_display);
    }
}

QString X11EventTapConnection::open() {
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
        qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Global shortcuts need an X11 session; this is a Wayland session.");
    m_display = XOpenDisplay(nullptr);
    if (!m_display)
        return QStringLiteral("Global shortcuts need an X11 display, and none could be opened.");
    int event = 0;
    int error = 0;
    if (!XQueryExtension(m_display, "XInputExtension", &m_xiOpcode, &event, &error))
        return QStringLiteral("Global shortcuts need the X server's XInput extension, which it lacks.");
    int major = 2;
    int minor = 2;
    if (XIQueryVersion(m_display, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1))
        return QStringLiteral("Global shortcuts need XInput 2.1 or later in the X server.");
    int xtestEvent = 0, xtestError = 0, xtestMajor = 0, xtestMinor = 0;
    m_hasXTest = XTestQueryExtension(m_display, &xtestEvent, &xtestError, &xtestMajor, &xtestMinor);
    m_root = DefaultRootWindow(m_display);
    XDisplayKeycodes(m_display, &m_minKeycode, &m_maxKeycode);

    // XKB tells when the layout group changes (Alt+Shift between a US and a German layout):
    // which key is Alt depends on it.
    int xkbOpcode = 0, xkbError = 0, xkbMajor = XkbMajorVersion, xkbMinor = XkbMinorVersion;
    if (XkbQueryExtension(m_display, &xkbOpcode, &m_xkbEventBase, &xkbError, &xkbMajor, &xkbMinor)) {
        const unsigned long mapChanges = XkbNewKeyboardNotifyMask | XkbMapNotifyMask;
        XkbSelectEvents(m_display, XkbUseCoreKbd, mapChanges, mapChanges);
        XkbSelectEventDetails(m_display, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask, XkbGroupStateMask);
        XkbStateRec state{};
        if (XkbGetState(m_display, XkbUseCoreKbd, &state) == Success)
            m_group = state.group;
    } else {
        m_xkbEventBase = -1;
    }
    selectRawEvents();

    refreshDevices();
    refreshModifierMasks();
    refreshKeymap();
    XSync(m_display, False);
    if (!m_hasXTest || m_maskingKeycode == 0)
        log().info(QStringLiteral("no XTEST or no free keycode: a modifier held alone is not masked"));

    m_notifier = new QSocketNotifier(ConnectionNumber(m_display), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { drain(); });
    drain();
    return {};
}

void X11EventTapConnection::drain() {
    if (!m_display || m_draining)
        return;
    m_draining = true;
    while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        handleEvent(event);
    }
    m_draining = false;
}

void X11EventTapConnection::syncAndDrain() {
    if (!m_display)
        return;
    XSync(m_display, False);
    drain();
}

void X11EventTapConnection::selectRawEvents() {
    unsigned char rawMask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(rawMask, XI_RawKeyPress);
    XISetMask(rawMask, XI_RawKeyRelease);
    // A click or a wheel step with a modifier held makes the modifier a chord (Alt+drag moves
    // windows). Raw events arrive even while the window manager grabs the pointer for the drag.
    XISetMask(rawMask, XI_RawButtonPress);
    // A touchpad's smooth scrolling sends no raw button events, only motion on its scroll
    // valuators.
    if (m_selectsMotion)
        XISetMask(rawMask, XI_RawMotion);
    unsigned char hierarchyMask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(hierarchyMask, XI_HierarchyChanged);
    // All master devices: each key arrives once (all devices would report it for the slave too).
    XIEventMask masks[2] = {{XIAllMasterDevices, sizeof rawMask, rawMask},
                            {XIAllDevices, sizeof hierarchyMask, hierarchyMask}};
    XISelectEvents(m_display, m_root, masks, 2);
    XFlush(m_display);
}

void X11EventTapConnection::handleXkbEvent(const XEvent& event) {
    const auto& xkb = reinterpret_cast<const XkbEvent&>(event);
    switch (xkb.any.xkb_type) {
    case XkbStateNotify:
        m_group = xkb.state.group;
        break;
    case XkbNewKeyboardNotify:
    case XkbMapNotify:
        refreshKeymap();
        break;
    default:
        break;
    }
}

void X11EventTapConnection::handleEvent(XEvent& event) {
    if (m_xkbEventBase >= 0 && event.type == m_xkbEventBase) {
        handleXkbEvent(event);
        return;
    }
    if (event.type == MappingNotify) {
        XRefreshKeyboardMapping(&event.xmapping);
        // With XKB the same change also comes as its own map notify, which refreshes the keymap.
        if (m_xkbEventBase < 0)
            refreshKeymap();
        if (event.xmapping.request == MappingModifier || event.xmapping.request == MappingKeyboard) {
            // The server also reports a mapping change whenever typing switches between slave
            // keyboards (our own masking key does); grabs are only redone when a modifier
            // moved, since they are made with the modifier masks.
            regrabIfModifiersMoved();
        }
        return;
    }
    XGenericEventCookie* cookie = &event.xcookie;
    if (cookie->type != GenericEvent || cookie->extension != m_xiOpcode || !XGetEventData(m_display, cookie))
        return;
    switch (cookie->evtype) {
    case XI_RawKeyPress:
    case XI_RawKeyRelease: {
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        handleRawKey(cookie->evtype == XI_RawKeyPress, raw->sourceid, static_cast<unsigned>(raw->detail));
        break;
    }
    case XI_RawButtonPress:
    case XI_RawMotion:
        handleRawPointer(cookie->evtype, cookie->data);
        break;
    case XI_KeyPress: {
        // Device events reach us only from our grabs: a press that activated one (the keyboard
        // is frozen until answered), auto-repeats included.
        const auto* device = static_cast<const XIDeviceEvent*>(cookie->data);
        answerGrabbedPress(device->deviceid, static_cast<unsigned>(device->detail), device->time);
        break;
    }
    case XI_HierarchyChanged: {
        const std::vector<int> masters = m_masterKeyboards;
        refreshDevices();
        if (masters != m_masterKeyboards) {
            releaseGrabs();
            applyGrabs();
        }
        break;
    }
    default:
        break;
    }
    XFreeEventData(m_display, cookie);
}

void X11EventTapConnection::handleRawKey(bool press, int sourceId, unsigned keycode) {
    if (m_xtestDevices.count(sourceId) && m_ledger->consume(keycode, press)) {
        // One of our own synthesized keys (a paste, the masking key): a grab it activates is
        // replayed to the focused window.
        if (press)
            m_pressAnswers[keycode] = EventTap::Disposition::pass;
        return;
    }
    const auto key = std::make_pair(sourceId, keycode);
    std::optional<std::uint64_t> modifier;
    EventTap::EventType type = EventTap::EventType::keyDown;
    if (press) {
        const auto [held, inserted] = m_heldKeys.emplace(key, modifierOfKey(keycode));
        modifier = held->second;
        if (modifier && !inserted)
            return;
        type = modifier ? EventTap::EventType::flagsChanged : EventTap::EventType::keyDown;
    } else {
        // A key is released as what it was pressed as, even when the group changed meanwhile.
        auto held = m_heldKeys.find(key);
        // A finger's release lets go of the key whatever device pressed it, as it does on the
        // master: a key the user held past a hold of their input was pressed again through the
        // XTEST keyboard, and the finger lets go on the physical one. An XTEST release of a press
        // we never saw (one the server dropped, the XTEST keyboard holding the key already) ends
        // a finger's key only when no finger holds it any more.
        if (held == m_heldKeys.end() && (!m_xtestDevices.count(sourceId) ||
                                         !X11InputDeviceState::read(m_display).physicalKeys.test(keycode)))
            held = std::find_if(m_heldKeys.begin(), m_heldKeys.end(),
                                [keycode](const auto& entry) { return entry.first.second == keycode; });
        modifier = held != m_heldKeys.end() ? held->second : modifierOfKey(keycode);
        if (held != m_heldKeys.end())
            m_heldKeys.erase(held);
        m_pressAnswers.erase(keycode);
        type = modifier ? EventTap::EventType::flagsChanged : EventTap::EventType::keyUp;
    }
    if (modifier) {
        // Smooth scrolling is only looked for while a modifier is held.
        const bool wantsMotion =
            (heldFlags() & KeyCodeTable::modifierMask) != 0 && !m_scrollValuators.empty();
        if (wantsMotion != m_selectsMotion) {
            m_selectsMotion = wantsMotion;
            selectRawEvents();
        }
    }
    EventTap::KeyEvent event;
    event.type = type;
    event.keyCode = KeyCodeTable::virtualKeyCode(keycode).value_or(EventTap::unmappedKeyCode);
    event.flags = heldFlags();
    const EventTap::Disposition answer = m_handler->handleKeyEvent(event);
    // The raw press comes just before the device event of a grab it activates; that event is
    // answered from here.
    if (press && !modifier)
        m_pressAnswers[keycode] = answer;
}

void X11EventTapConnection::handleRawPointer(int evtype, const void* data) {
    const auto* raw = static_cast<const XIRawEvent*>(data);
    if (evtype == XI_RawMotion) {
        const auto valuators = m_scrollValuators.find(raw->sourceid);
        if (valuators == m_scrollValuators.end())
            return;
        const bool scrolled =
            std::any_of(valuators->second.begin(), valuators->second.end(), [raw](int number) {
                return number < raw->valuators.mask_len * 8 && XIMaskIsSet(raw->valuators.mask, number);
            });
        if (!scrolled)
            return;
    }
    // Buttons 4 to 7 are the wheel's steps.
    const bool scroll = evtype == XI_RawMotion || (raw->detail >= 4 && raw->detail <= 7);
    const std::uint64_t flags = heldFlags();
    // A click is the user's input whatever is held; a scroll matters only as a chord.
    if (scroll && (flags & KeyCodeTable::modifierMask) == 0)
        return;
    EventTap::KeyEvent event;
    event.type = EventTap::EventType::pointerPressed;
    event.flags = flags;
    event.scroll = scroll;
    (void)m_handler->handleKeyEvent(event);
}

void X11EventTapConnection::answerGrabbedPress(int deviceId, unsigned keycode, unsigned long time) {
    // The answer given for the key's raw press holds for its auto-repeats too (raw events carry
    // none) until the raw release; our own synthesized keys always pass.
    EventTap::Disposition answer = EventTap::Disposition::pass;
    const auto it = m_pressAnswers.find(keycode);
    if (it != m_pressAnswers.end())
        answer = it->second;
    if (answer == EventTap::Disposition::pass) {
        // Hands the press on to the focused window as if there were no grab, and thaws.
        XIAllowEvents(m_display, deviceId, XIReplayDevice, time);
    } else {
        // Keeps the press and ends the grab at once: an active grab would take every key typed
        // while the shortcut is held, our own synthesized paste or copy included. The ungrab
        // alone also thaws the keyboard, so the keys queued while it was frozen go to the focused
        // window; thawing first would hand them to the grab that is about to end, and lose them.
        // The release then reaches the focused window alone, which reads it as nothing.
        XIUngrabDevice(m_display, deviceId, time);
    }
    XFlush(m_display);
}

std::uint64_t X11EventTapConnection::heldFlags() const {
    std::uint64_t flags = 0;
    for (const auto& [key, modifier] : m_heldKeys)
        flags |= modifier.value_or(0);
    return flags;
}

std::optional<std::uint64_t> X11EventTapConnection::modifierOfKey(unsigned keycode) const {
    if (keycode >= m_keyModifiers.size())
        return std::nullopt;
    const std::vector<std::optional<std::uint64_t>>& groups = m_keyModifiers[keycode];
    if (groups.empty())
        return std::nullopt;
    // A group beyond the key's own wraps around, as XKB does by default.
    const std::size_t group = static_cast<std::size_t>(std::max(m_group, 0));
    return groups[group % groups.size()];
}

void X11EventTapConnection::refreshKeymap() {
    // Which keys are Shift, Control, Alt and Super comes from their symbols in the map, never
    // from their position: the right Alt key is AltGr on most European layouts, and options
    // such as swapping Alt and Super or Caps Lock as Control move the others.
    for (auto& groups : m_keyModifiers)
        groups.clear();
    const int last = std::min(m_maxKeycode, static_cast<int>(m_keyModifiers.size()) - 1);
    if (XkbDescPtr xkb =
            m_xkbEventBase >= 0 ? XkbGetMap(m_display, XkbKeySymsMask, XkbUseCoreKbd) : nullptr) {
        for (int keycode = std::max(m_minKeycode, static_cast<int>(xkb->min_key_code));
             keycode <= last && keycode <= xkb->max_key_code; ++keycode) {
            const int groups = XkbKeyNumGroups(xkb, keycode);
            for (int group = 0; group < groups; ++group)
                m_keyModifiers[keycode].push_back(
                    KeyCodeTable::modifierOfKeysym(XkbKeySymEntry(xkb, keycode, 0, group)));
        }
        XkbFreeKeyboard(xkb, 0, True);
        return;
    }
    int perKeycode = 0;
    KeySym* symbols = XGetKeyboardMapping(m_display, static_cast<KeyCode>(m_minKeycode),
                                          m_maxKeycode - m_minKeycode + 1, &perKeycode);
    if (!symbols)
        return;
    for (int keycode = m_minKeycode; keycode <= last; ++keycode)
        m_keyModifiers[keycode].push_back(
            KeyCodeTable::modifierOfKeysym(symbols[(keycode - m_minKeycode) * perKeycode]));
    XFree(symbols);
}

void X11EventTapConnection::refreshDevices() {
    m_masterKeyboards.clear();
    m_xtestDevices.clear();
    m_scrollValuators.clear();
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(m_display, XIAllDevices, &count);
    for (int i = 0; i < count; ++i) {
        const XIDeviceInfo& device = devices[i];
        if (device.use == XIMasterKeyboard)
            m_masterKeyboards.push_back(device.deviceid);
        else if ((device.use == XISlaveKeyboard || device.use == XISlavePointer) &&
                 x11::isXTestDevice(m_display, device.deviceid, device.name))
            m_xtestDevices.insert(device.deviceid);
        if (device.use != XISlavePointer)
            continue;
        for (int c = 0; c < device.num_classes; ++c) {
            if (device.classes[c]->type == XIScrollClass)
                m_scrollValuators[device.deviceid].push_back(
                    reinterpret_cast<const XIScrollClassInfo*>(device.classes[c])->number);
        }
    }
    if (devices)
        XIFreeDeviceInfo(devices);
    std::sort(m_masterKeyboards.begin(), m_masterKeyboards.end());
}

void X11EventTapConnection::regrabIfModifiersMoved() {
    const unsigned option = m_optionMask, command = m_commandMask, numLock = m_numLockMask;
    refreshModifierMasks();
    if (option == m_optionMask && command == m_commandMask && numLock == m_numLockMask)
        return;
    // Ungrab with the Num Lock variants the grabs were made with.
    const unsigned numLockNow = m_numLockMask;
    m_numLockMask = numLock;
    releaseGrabs();
    m_numLockMask = numLockNow;
    applyGrabs();
}

void X11EventTapConnection::refreshModifierMasks() {
    const auto maskOf = [this](std::initializer_list<KeySym> symbols, unsigned fallback) {
        const int index = modifierIndexOf(m_display, symbols);
        return index < 0 ? fallback : (1u << index);
    };
    m_optionMask = maskOf({XK_Alt_L, XK_Alt_R, XK_Meta_L, XK_Meta_R}, Mod1Mask);
    m_commandMask = maskOf({XK_Super_L, XK_Super_R}, Mod4Mask);
    m_numLockMask = maskOf({XK_Num_Lock}, Mod2Mask);

    // The masking key: the highest keycode without any symbol and outside the modifier map.
    m_maskingKeycode = 0;
    int perKeycode = 0;
    const int count = m_maxKeycode - m_minKeycode + 1;
    KeySym* symbols = XGetKeyboardMapping(m_display, static_cast<KeyCode>(m_minKeycode), count, &perKeycode);
    XModifierKeymap* modifierMap = XGetModifierMapping(m_display);
    if (symbols && modifierMap) {
        for (int keycode = m_maxKeycode; keycode >= m_minKeycode && m_maskingKeycode == 0; --keycode) {
            const KeySym* row = symbols + (keycode - m_minKeycode) * perKeycode;
            const bool noSymbol = std::all_of(row, row + perKeycode, [](KeySym s) { return s == NoSymbol; });
            const KeyCode* mods = modifierMap->modifiermap;
            const bool isModifier = std::find(mods, mods + 8 * modifierMap->max_keypermod, keycode) !=
                                    mods + 8 * modifierMap->max_keypermod;
            if (noSymbol && !isModifier)
                m_maskingKeycode = static_cast<unsigned>(keycode);
        }
    }
    if (symbols)
        XFree(symbols);
    if (modifierMap)
        XFreeModifiermap(modifierMap);
}

unsigned X11EventTapConnection::xModifiers(std::uint64_t flags) const {
    unsigned modifiers = 0;
    if (flags & KeyCodeTable::shiftFlag)
        modifiers |= ShiftMask;
    if (flags & KeyCodeTable::controlFlag)
        modifiers |= ControlMask;
    if (flags & KeyCodeTable::optionFlag)
        modifiers |= m_optionMask;
    if (flags & KeyCodeTable::commandFlag)
        modifiers |= m_commandMask;
    return modifiers;
}

std::vector<unsigned> X11EventTapConnection::lockVariants() const {
    // A grab matches the modifier state exactly, so Caps Lock and Num Lock need their own.
    return {0u, static_cast<unsigned>(LockMask), m_numLockMask, LockMask | m_numLockMask};
}

std::vector<EventTap::KeyCombination>
X11EventTapConnection::setGrabs(const std::vector<EventTap::KeyCombination>& combinations) {
    releaseGrabs();
    m_requestedGrabs.clear();
    for (const EventTap::KeyCombination& combination : combinations) {
        EventTap::KeyCombination masked{combination.keyCode,
                                        combination.modifiers & KeyCodeTable::modifierMask};
        if (std::find(m_requestedGrabs.begin(), m_requestedGrabs.end(), masked) == m_requestedGrabs.end())
            m_requestedGrabs.push_back(masked);
    }
    return applyGrabs();
}

std::vector<EventTap::KeyCombination> X11EventTapConnection::applyGrabs() {
    std::vector<EventTap::KeyCombination> taken;
    if (!m_display)
        return taken;
    for (const EventTap::KeyCombination& combination : m_requestedGrabs) {
        const std::optional<unsigned> keycode = KeyCodeTable::x11Keycode(combination.keyCode);
        if (!keycode || *keycode < static_cast<unsigned>(m_minKeycode) ||
            *keycode > static_cast<unsigned>(m_maxKeycode))
            continue;
        const unsigned modifiers = xModifiers(combination.modifiers);
        // A core grab and an XI2 grab never refuse each other (the newer silently wins), so a
        // core grab of ours probes for another client's core grab first; XI2 grabs of other
        // clients make XIGrabKeycode itself fail.
        if (probeCoreGrabTaken(*keycode, modifiers) || !grabOnMasters(*keycode, modifiers)) {
            log().info(QStringLiteral("keycode %1 with modifiers 0x%2 is grabbed by another client")
                           .arg(*keycode)
                           .arg(modifiers, 0, 16));
            taken.push_back(combination);
            continue;
        }
        m_activeGrabs.push_back({*keycode, modifiers});
    }
    XSync(m_display, False);
    return taken;
}

std::vector<EventTap::KeyCombination>
X11EventTapConnection::takenAmong(const std::vector<EventTap::KeyCombination>& combinations) {
    std::vector<EventTap::KeyCombination> taken;
    if (!m_display)
        return taken;
    for (const EventTap::KeyCombination& combination : combinations) {
        const std::optional<unsigned> keycode = KeyCodeTable::x11Keycode(combination.keyCode);
        if (!keycode || *keycode < static_cast<unsigned>(m_minKeycode) ||
            *keycode > static_cast<unsigned>(m_maxKeycode))
            continue;
        const unsigned modifiers = xModifiers(combination.modifiers);
        const bool ours =
            std::any_of(m_activeGrabs.begin(), m_activeGrabs.end(), [&](const ActiveGrab& grab) {
                return grab.keycode == *keycode && grab.modifiers == modifiers;
            });
        if (ours)
            continue;
        // The same two probes as a real grab, undone at once: a core grab finds another client's
        // core grab, an XI2 grab fails on another client's XI2 grab.
        if (probeCoreGrabTaken(*keycode, modifiers) || !grabOnMasters(*keycode, modifiers)) {
            taken.push_back(combination);
            continue;
        }
        ungrabOnMasters(*keycode, modifiers);
    }
    XSync(m_display, False);
    return taken;
}

bool X11EventTapConnection::probeCoreGrabTaken(unsigned keycode, unsigned modifiers) {
    // Checked xcb requests report BadAccess to us instead of to the process-wide Xlib error
    // handler, which other threads and Qt share.
    xcb_connection_t* connection = XGetXCBConnection(m_display);
    std::vector<std::pair<unsigned, xcb_void_cookie_t>> cookies;
    for (const unsigned variant : lockVariants()) {
        cookies.emplace_back(variant, xcb_grab_key_checked(connection, 0, static_cast<xcb_window_t>(m_root),
                                                           static_cast<uint16_t>(modifiers | variant),
                                                           static_cast<xcb_keycode_t>(keycode),
                                                           XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    bool taken = false;
    for (const auto& [variant, cookie] : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            taken = true;
            free(error);
        } else {
            xcb_ungrab_key(connection, static_cast<xcb_keycode_t>(keycode), static_cast<xcb_window_t>(m_root),
                           static_cast<uint16_t>(modifiers | variant));
        }
    }
    xcb_flush(connection);
    return taken;
}

bool X11EventTapConnection::grabOnMasters(unsigned keycode, unsigned modifiers) {
    unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(mask, XI_KeyPress);
    XISetMask(mask, XI_KeyRelease);
    // Raw events in the grab mask: while a grab is active, the server sends the grabbing client
    // its raw events only through the grab, and the held-key tracking needs every one of them.
    XISetMask(mask, XI_RawKeyPress);
    XISetMask(mask, XI_RawKeyRelease);
    const std::vector<unsigned> variants = lockVariants();
    std::vector<int> grabbed;
    for (const int device : m_masterKeyboards) {
        // Grabs are made per master keyboard: a grab made for all master devices at once is not
        // replayed to the focused window.
        XIEventMask eventMask{device, sizeof mask, mask};
        std::vector<XIGrabModifiers> modifierSets;
        for (const unsigned variant : variants)
            modifierSets.push_back({static_cast<int>(modifiers | variant), 0});
        const int failed = XIGrabKeycode(m_display, device, static_cast<int>(keycode), m_root, XIGrabModeSync,
                                         XIGrabModeAsync, False, &eventMask,
                                         static_cast<int>(modifierSets.size()), modifierSets.data());
        grabbed.push_back(device);
        if (failed != 0) {
            for (const int done : grabbed) {
                std::vector<XIGrabModifiers> all;
                for (const unsigned variant : variants)
                    all.push_back({static_cast<int>(modifiers | variant), 0});
                XIUngrabKeycode(m_display, done, static_cast<int>(keycode), m_root,
                                static_cast<int>(all.size()), all.data());
            }
            return false;
        }
    }
    return true;
}

void X11EventTapConnection::ungrabOnMasters(unsigned keycode, unsigned modifiers) {
    std::vector<XIGrabModifiers> modifierSets;
    for (const unsigned variant : lockVariants())
        modifierSets.push_back({static_cast<int>(modifiers | variant), 0});
    for (const int device : m_masterKeyboards)
        XIUngrabKeycode(m_display, device, static_cast<int>(keycode), m_root,
                        static_cast<int>(modifierSets.size()), modifierSets.data());
}

void X11EventTapConnection::releaseGrabs() {
    if (!m_display)
        return;
    for (const ActiveGrab& grab : m_activeGrabs)
        ungrabOnMasters(grab.keycode, grab.modifiers);
    m_activeGrabs.clear();
    XFlush(m_display);
}

void X11EventTapConnection::sendMaskingKey() {
    if (!m_display || !m_hasXTest || m_maskingKeycode == 0)
        return;
    // Any key pressed takes a pending latch (sticky keys, or one another program set), ours too:
    // the latch is the user's, for their next key, so it is set again right behind ours.
    XkbStateRec xkb{};
    const bool latched = m_xkbEventBase >= 0 && XkbGetState(m_display, XkbUseCoreKbd, &xkb) == Success &&
                         (xkb.latched_mods != 0 || xkb.latched_group != 0);
    m_ledger->expect(m_maskingKeycode, true);
    m_ledger->expect(m_maskingKeycode, false);
    XTestFakeKeyEvent(m_display, m_maskingKeycode, True, CurrentTime);
    XTestFakeKeyEvent(m_display, m_maskingKeycode, False, CurrentTime);
    if (latched) {
        if (xkb.latched_mods != 0)
            XkbLatchModifiers(m_display, XkbUseCoreKbd, xkb.latched_mods, xkb.latched_mods);
        if (xkb.latched_group != 0)
            XkbLatchGroup(m_display, XkbUseCoreKbd, static_cast<unsigned>(xkb.latched_group));
    }
    XFlush(m_display);
}

} // namespace quorvel
