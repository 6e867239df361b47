/*
 * Builds the whole set of platform backends for the session in one place. Input capabilities are
 * made first, because the null backends take their user-facing reasons from them. When $DISPLAY is
 * set, the X11 tap, synthesizer and hold share one ledger and one key-holder record. Without
 * $DISPLAY, null backends fill the keyboard and window roles. The desktop, audio, speech and
 * secret roles are filled the same way in both cases.
 */
#include "platform/backends/PlatformBackends.h"

#include "platform/audio/AudioInput.h"
#include "platform/backends/NullClipboardRequestWatcher.h"
#include "platform/backends/NullCompositorWatcher.h"
#include "platform/backends/NullEventTap.h"
#include "platform/backends/NullFrontWindowReader.h"
#include "platform/backends/NullKeySynthesizer.h"
#include "platform/backends/NullSelectionReader.h"
#include "platform/desktop/DesktopEntryIndex.h"
#include "platform/desktop/DesktopSettingsOpener.h"
#include "platform/desktop/MprisMediaPlayers.h"
#include "platform/desktop/PocketsphinxModelCheck.h"
#include "platform/desktop/PulseAudioMicrophoneCheck.h"
#include "platform/desktop/QtNetworkPath.h"
#include "platform/secure/SecretServiceSecureStore.h"
#include "platform/speech/PocketsphinxRecognizer.h"
#include "platform/x11/SynthesizedKeyLedger.h"
#include "platform/x11/X11ClipboardKeeperLauncher.h"
#include "platform/x11/X11ClipboardRequestWatcher.h"
#include "platform/x11/X11CompositorWatcher.h"
#include "platform/x11/X11EventTap.h"
#include "platform/x11/X11FrontWindowReader.h"
#include "platform/x11/X11InputCapabilities.h"
#include "platform/x11/X11KeyHolders.h"
#include "platform/x11/X11SelectionReader.h"
#include "platform/x11/X11UserInputHold.h"
#include "platform/x11/XTestKeySynthesizer.h"

namespace quorvel {

// These are defaulted here, where every forward-declared backend type is complete, so the
// unique_ptr members can be destroyed and moved.
PlatformBackends::PlatformBackends() = default;
PlatformBackends::PlatformBackends(PlatformBackends&&) noexcept = default;
PlatformBackends& PlatformBackends::operator=(PlatformBackends&&) noexcept = default;
PlatformBackends::~PlatformBackends() = default;

PlatformBackends PlatformBackends::forThisSession() {
    PlatformBackends backends;
    // This is made before the branch because the null event tap and the null synthesizer below
    // read their reasons from it.
    backends.inputCapabilities = std::make_unique<X11InputCapabilities>();
    // Xlib reads $DISPLAY at every connection, and nothing sets it later in a running process:
    // without it no X11 backend can ever work here.
    if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
        // The listener ignores the keys the synthesizer sends, and only those.
        auto ledger = std::make_shared<SynthesizedKeyLedger>();
        backends.eventTap = std::make_unique<X11EventTap>(ledger);
        // One record of who holds which key for the synthesizer and the hold.
        auto holders = std::make_shared<X11KeyHolders>(ledger);
        auto keys = std::make_unique<XTestKeySynthesizer>(holders);
        // The raw pointer is taken before ownership moves into backends.keys. The object itself
        // does not move, so the lambda and setInputHold below still reach it for as long as
        // backends lives.
        XTestKeySynthesizer* synthesizer = keys.get();
        backends.frontIsTerminal = [synthesizer] { return synthesizer->frontIsTerminal(); };
        backends.keys = std::move(keys);
        backends.inputHold = std::make_unique<X11UserInputHold>(holders);
        // This must run after inputHold is created. The synthesizer only gets a non-owning
        // pointer, and the hold is owned by backends.
        synthesizer->setInputHold(backends.inputHold.get());
        backends.frontWindow = std::make_unique<X11FrontWindowReader>();
        backends.selections = std::make_unique<X11SelectionReader>();
        backends.clipboardRequests = std::make_unique<X11ClipboardRequestWatcher>();
        backends.compositor = std::make_unique<X11CompositorWatcher>();
        backends.clipboardKeeper = std::make_unique<X11ClipboardKeeperLauncher>();
    } else {
        // Without a display, inputHold and clipboardKeeper stay null. Every other keyboard and
        // window role gets a null backend that carries the capability's reason.
        backends.eventTap =
            std::make_unique<NullEventTap>(backends.inputCapabilities->globalKeyEvents().reason);
        backends.keys =
            std::make_unique<NullKeySynthesizer>(backends.inputCapabilities->keySynthesis().reason);
        // No front window can be read here, so it is never taken for a terminal.
        backends.frontIsTerminal = [] { return false; };
        backends.frontWindow = std::make_unique<NullFrontWindowReader>();
        backends.selections = std::make_unique<NullSelectionReader>();
        backends.clipboardRequests = std::make_unique<NullClipboardRequestWatcher>();
        backends.compositor = std::make_unique<NullCompositorWatcher>();
    }
    // None of these roles depends on X11, so they are filled after the branch whichever way it
    // went.
    backends.microphone = std::make_unique<PulseAudioMicrophoneCheck>();
    backends.speechModel = std::make_unique<PocketsphinxModelCheck>();
    backends.settings = std::make_unique<DesktopSettingsOpener>();
    backends.networkPath = std::make_unique<QtNetworkPath>();
    backends.mediaPlayers = std::make_unique<MprisMediaPlayers>();
    backends.desktopEntries = std::make_unique<DesktopEntryIndex>();
    backends.audioInputs = defaultAudioInputFactory();
    // The recognizer and the secure store are shared_ptr, unlike the other roles, so more than one
    // holder can keep them alive.
    backends.speechRecognizer = std::make_shared<PocketsphinxRecognizer>();
    backends.secureStore = std::make_shared<SecretServiceSecureStore>();
    return backends;
}

} // namespace quorvel
