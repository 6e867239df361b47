#pragma once

#include <QStringList>

namespace quorvel::test {

/// Puts another keyboard map on the test display with setxkbmap ("-layout de", "-layout us,de
/// -option grp:alt_shift_toggle") and the plain US map back when it goes, so one test's layout
/// never reaches the next.
class KeyboardLayout {
public:
    explicit KeyboardLayout(const QStringList& setxkbmapArguments);
    ~KeyboardLayout();
    KeyboardLayout(const KeyboardLayout&) = delete;
    KeyboardLayout& operator=(const KeyboardLayout&) = delete;

    /// Whether setxkbmap took the map.
    bool isSet() const { return m_set; }

    /// Locks the keyboard into group `group` (0 is the first layout of the map), as a layout
    /// switch key does.
    static void lockGroup(unsigned group);

private:
    bool m_set = false;
};

} // namespace quorvel::test
