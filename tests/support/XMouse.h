#pragma once

#include <set>

typedef struct _XDisplay Display;

namespace quorvel::test {

/// Clicks, drags and scrolls as the user would, on the X server's own pointer device ("Xvfb
/// mouse"), so the server treats them as a physical mouse's. Buttons still held are released when
/// the pointer is destroyed. Owns its own Display connection; use from one thread.
class XMouse {
public:
    XMouse();
    ~XMouse();
    XMouse(const XMouse&) = delete;
    XMouse& operator=(const XMouse&) = delete;

    bool isValid() const { return m_device != nullptr; }

    void moveTo(int x, int y);
    /// A relative move, as a mouse (rather than a tablet) reports it.
    void moveBy(int dx, int dy);
    void press(unsigned button);
    void release(unsigned button);
    /// One step of the wheel: button 4 (up) or 5 (down) pressed and released, through the core
    /// XTEST pointer (the Xvfb mouse has no wheel).
    void scroll(unsigned button = 5);

private:
    void setButton(unsigned button, bool down);

    Display* m_display = nullptr;
    void* m_device = nullptr; // XDevice*
    std::set<unsigned> m_held;
};

} // namespace quorvel::test
