#pragma once

#include "platform/audio/AudioInput.h"

#include <functional>
#include <memory>

namespace quorvel {

class ClipboardKeeper;
class ClipboardRequestWatcher;
class CompositorWatcher;
class DesktopEntryIndex;
class EventTap;
class FrontWindowReader;
class InputCapabilities;
class KeySynthesizer;
class MediaPlayers;
class MicrophoneCheck;
class NetworkPath;
class SecureStore;
class SelectionReader;
class SettingsOpener;
class SpeechModelCheck;
class SpeechRecognizer;
class UserInputHold;

/// The platform backends of this session, picked in one place and owned together. Services never
/// pick a backend themselves: they get one of these handed in.
///
///     PlatformBackends backends = PlatformBackends::forThisSession();
///     HotkeyManager hotkeys(std::move(backends.eventTap));
///     TextInserter inserter(&clipboard, backends.keys.get(), backends.frontWindow.get(),
///                           backends.clipboardRequests.get());
///
/// Every role is filled. The set is X11's: each X11 backend probes the display server when it is
/// used and reports "unavailable, because …" (a Wayland session, no XInput 2.1, no XTest), so a
/// listener that could not start at login starts on a later retry. A process without a display
/// server to talk to ($DISPLAY unset: a console, a pure Wayland session) gets null backends for
/// the keyboard and window roles instead, which say why in the words the permission rows use.
/// The rest: libpulse for the microphone, pocketsphinx for on-device speech, MPRIS for media
/// players, Qt's network information, the desktop's settings programs and desktop entries, and
/// the Secret Service for credentials.
///
/// Threads and data path: everything is made and used on the main thread. Keys are typed through
/// XTest on the synthesizer's own display connection; the front window is read on the reader's
/// own connection; a foreign clipboard is read on a pool thread with a connection per read, the
/// result coming back to the main thread as a queued call; our own clipboard is served by Qt from
/// the main loop, where the request watcher sees each fetch first. The event tap runs its own
/// thread and connection and posts to the main thread. Media players and the network path report
/// on the main loop (D-Bus and QNetworkInformation).
struct PlatformBackends {
    PlatformBackends();
    PlatformBackends(PlatformBackends&&) noexcept;
    PlatformBackends& operator=(PlatformBackends&&) noexcept;
    ~PlatformBackends();

    // The keyboard and the windows of other applications.
    std::unique_ptr<EventTap> eventTap;
    std::unique_ptr<KeySynthesizer> keys;
    /// Holds the user's keys and clicks back while ours are typed; null where there is no display.
    std::unique_ptr<UserInputHold> inputHold;
    /// Whether the window in front is a terminal emulator, where undo must not be typed.
    std::function<bool()> frontIsTerminal;
    std::unique_ptr<FrontWindowReader> frontWindow;
    std::unique_ptr<SelectionReader> selections;
    std::unique_ptr<ClipboardRequestWatcher> clipboardRequests;
    /// Keeps the user's clipboard contents after quit where no clipboard manager does; null where
    /// there is nothing to keep them on.
    std::unique_ptr<ClipboardKeeper> clipboardKeeper;
    std::unique_ptr<InputCapabilities> inputCapabilities;
    /// Whether translucent windows show what lies under them (the recording indicator's look).
    std::unique_ptr<CompositorWatcher> compositor;

    // The desktop.
    std::unique_ptr<MicrophoneCheck> microphone;
    std::unique_ptr<SpeechModelCheck> speechModel;
    std::unique_ptr<SettingsOpener> settings;
    std::unique_ptr<NetworkPath> networkPath;
    std::unique_ptr<MediaPlayers> mediaPlayers;
    std::unique_ptr<DesktopEntryIndex> desktopEntries;

    // Audio, on-device speech and secrets.
    /// Makes a capture of the current default input, one per recording.
    AudioInputFactory audioInputs;
    std::shared_ptr<SpeechRecognizer> speechRecognizer;
    std::shared_ptr<SecureStore> secureStore;

    /// The backends of the session this process runs in. Main thread, after QGuiApplication.
    static PlatformBackends forThisSession();
};

} // namespace quorvel
