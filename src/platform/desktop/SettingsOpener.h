#pragma once

namespace quorvel {

/// Opens a page of the desktop's own settings, where the user fixes what a permission needs.
/// Main thread; returns at once (the settings program runs on its own).
class SettingsOpener {
public:
    enum class Page {
        sound,    ///< input devices: the microphone
        keyboard, ///< keyboard settings: shortcuts and input
    };

    virtual ~SettingsOpener() = default;
    /// False when this desktop has no settings program for the page.
    virtual bool open(Page page) = 0;
};

} // namespace quorvel
