#pragma once

#include <QString>

#include <set>

typedef struct _XDisplay Display;

namespace quorvel::test {

/// Opens the X server's input device of this name (an XDevice*), or null.
void* openInputDevice(Display* display, const char* name);

/// Types keys as the user would, on the X server's own keyboard device ("Xvfb keyboard"), so the
/// server treats them as physical key presses. Keys sent through the core XTEST device (xdotool,
/// XTestFakeKeyEvent) are what the application's own synthesized keys look like, and the global
/// shortcut listener ignores them by design; xtestPress()/xtestRelease() send those.
///
/// Owns its own Display connection; use from one thread. Keys still held are released and lock
/// keys restored when the keyboard is destroyed, so one test's keys never leak into the next.
class XKeyboard {
public:
    XKeyboard();
    ~XKeyboard();
    XKeyboard(const XKeyboard&) = delete;
    XKeyboard& operator=(const XKeyboard&) = delete;

    /// Whether the display and the keyboard device could be opened.
    bool isValid() const { return m_device != nullptr; }

    /// The keycode of a key symbol name ("Alt_L", "space", "Escape"); 0 when the layout lacks it.
    unsigned keycode(const char* keysymName) const;

    void press(unsigned keycode);
    void release(unsigned keycode);
    void press(const char* keysymName) { press(keycode(keysymName)); }
    void release(const char* keysymName) { release(keycode(keysymName)); }

    /// One press or release of a sequence, `afterMs` after the one before it by the server's clock.
    struct Stroke {
        const char* keysymName;
        bool press;
        unsigned afterMs = 0;
    };
    /// Types the strokes with their spacing kept by the server itself, however late this process
    /// runs: a 60 ms tap is 60 ms long in the event times every client sees. Returns once the
    /// server has handled them all.
    void type(std::initializer_list<Stroke> strokes);

    /// The same through the core XTEST device, as synthesized keys arrive.
    void xtestPress(unsigned keycode);
    void xtestRelease(unsigned keycode);

    enum class Lock { capsLock, numLock };
    bool isLocked(Lock lock) const;
    /// Taps the lock key until its lock is in the wanted state.
    void setLocked(Lock lock, bool locked);

private:
    unsigned lockMask(Lock lock) const;

    Display* m_display = nullptr;
    void* m_device = nullptr; // XDevice*
    std::set<unsigned> m_held;
    std::set<unsigned> m_xtestHeld;
    bool m_capsWasLocked = false;
    bool m_numWasLocked = false;
};

} // namespace quorvel::test
