#pragma once

#include <memory>

namespace quorvel {

class ClipboardRequestWatcher;
class DesktopEntryIndex;
class FrontWindowReader;
class InputCapabilities;
class KeySynthesizer;
class MediaPlayers;
class MicrophoneCheck;
class NetworkPath;
class SelectionReader;
class SettingsOpener;
class SpeechModelCheck;

/// The platform backends behind the system services, picked for this session and owned together.
///
///     auto backends = SystemBackends::forThisSession();
///     ClipboardManager clipboard(backends.selections.get());
///     TextInserter inserter(&clipboard, backends.keys.get(), backends.frontWindow.get(),
///                           backends.clipboardRequests.get());
///
/// Threads and data path: everything lives on the main thread. Keys are typed through XTest on
/// the synthesizer's own display connection; the front window is read on the reader's own
/// connection; a foreign clipboard is read on a pool thread with a connection per read, the
/// result coming back to the main thread as a queued call; our own clipboard is served by Qt from
/// the main loop, where the request watcher sees each fetch first. Media players and the network
/// path report on the main loop (D-Bus and QNetworkInformation). A backend that cannot work in
/// this session (Wayland, no display, no session bus) reports itself unavailable instead of
/// failing; the services then do nothing or wait for their bounds.
struct SystemBackends {
    SystemBackends();
    SystemBackends(SystemBackends&&) noexcept;
    SystemBackends& operator=(SystemBackends&&) noexcept;
    ~SystemBackends();

    std::unique_ptr<KeySynthesizer> keys;
    std::unique_ptr<FrontWindowReader> frontWindow;
    std::unique_ptr<SelectionReader> selections;
    std::unique_ptr<ClipboardRequestWatcher> clipboardRequests;
    std::unique_ptr<InputCapabilities> inputCapabilities;
    std::unique_ptr<MicrophoneCheck> microphone;
    std::unique_ptr<SpeechModelCheck> speechModel;
    std::unique_ptr<SettingsOpener> settings;
    std::unique_ptr<NetworkPath> networkPath;
    std::unique_ptr<MediaPlayers> mediaPlayers;
    std::unique_ptr<DesktopEntryIndex> desktopEntries;

    /// X11, the session bus and the desktop's own programs. Main thread, after QGuiApplication.
    static SystemBackends forThisSession();
};

} // namespace quorvel
