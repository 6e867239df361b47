/*
 * Builds the platform backends for an X11 desktop session, with one concrete implementation behind
 * each abstract pointer of `SystemBackends`. The special members are defaulted in this file rather
 * than in the header, because destroying a `unique_ptr` needs the complete types that these
 * includes bring in.
 */
#include "system/SystemBackends.h"

#include "platform/desktop/DesktopEntryIndex.h"
#include "platform/desktop/DesktopSettingsOpener.h"
#include "platform/desktop/MprisMediaPlayers.h"
#include "platform/desktop/PocketsphinxModelCheck.h"
#include "platform/desktop/QtMicrophoneCheck.h"
#include "platform/desktop/QtNetworkPath.h"
#include "platform/x11/X11ClipboardRequestWatcher.h"
#include "platform/x11/X11FrontWindowReader.h"
#include "platform/x11/X11InputCapabilities.h"
#include "platform/x11/X11SelectionReader.h"
#include "platform/x11/XTestKeySynthesizer.h"

namespace quorvel {

SystemBackends::SystemBackends() = default;
SystemBackends::SystemBackends(SystemBackends&&) noexcept = default;
SystemBackends& SystemBackends::operator=(SystemBackends&&) noexcept = default;
SystemBackends::~SystemBackends() = default;

// Every member is filled, so callers may use each pointer without a null check. The result is
// moved out through the defaulted move constructor.
SystemBackends SystemBackends::forThisSession() {
    SystemBackends backends;
    backends.keys = std::make_unique<XTestKeySynthesizer>();
    backends.frontWindow = std::make_unique<X11FrontWindowReader>();
    backends.selections = std::make_unique<X11SelectionReader>();
    backends.clipboardRequests = std::make_unique<X11ClipboardRequestWatcher>();
    backends.inputCapabilities = std::make_unique<X11InputCapabilities>();
    backends.microphone = std::make_unique<QtMicrophoneCheck>();
    backends.speechModel = std::make_unique<PocketsphinxModelCheck>();
    backends.settings = std::make_unique<DesktopSettingsOpener>();
    backends.networkPath = std::make_unique<QtNetworkPath>();
    backends.mediaPlayers = std::make_unique<MprisMediaPlayers>();
    backends.desktopEntries = std::make_unique<DesktopEntryIndex>();
    return backends;
}

} // namespace quorvel
