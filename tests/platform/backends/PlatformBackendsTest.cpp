// The factory in a process without a display server: every role is filled, and the keyboard and
// window roles say why they cannot work instead of failing.
#include "platform/backends/PlatformBackends.h"

#include "platform/x11/ClipboardRequestWatcher.h"
#include "platform/x11/EventTap.h"
#include "platform/x11/FrontWindowReader.h"
#include "platform/x11/InputCapabilities.h"
#include "platform/x11/KeySynthesizer.h"
#include "platform/x11/SelectionReader.h"

#include <gtest/gtest.h>

using namespace quorvel;
using namespace std::chrono_literals;

namespace {

class NoHandler final : public EventTap::Handler {
public:
    EventTap::Disposition handleKeyEvent(const EventTap::KeyEvent&) override {
        return EventTap::Disposition::pass;
    }
};

TEST(PlatformBackendsTest, WithoutADisplayTheKeyboardAndWindowRolesAreNullBackendsThatSayWhy) {
    const QByteArray display = qgetenv("DISPLAY");
    qunsetenv("DISPLAY");
    PlatformBackends backends = PlatformBackends::forThisSession();
    if (!display.isEmpty())
        qputenv("DISPLAY", display);
    ASSERT_TRUE(backends.eventTap && backends.keys && backends.frontWindow && backends.selections &&
                backends.clipboardRequests && backends.inputCapabilities && backends.microphone &&
                backends.speechModel && backends.settings && backends.networkPath && backends.mediaPlayers &&
                backends.desktopEntries && backends.audioInputs && backends.speechRecognizer &&
                backends.secureStore && backends.frontIsTerminal);

    // The listener cannot start and tells the permission rows' reason.
    NoHandler handler;
    EXPECT_FALSE(backends.eventTap->start(&handler));
    EXPECT_FALSE(backends.eventTap->isRunning());
    EXPECT_EQ(backends.eventTap->unavailableReason(), backends.inputCapabilities->globalKeyEvents().reason);
    EXPECT_FALSE(backends.eventTap->unavailableReason().isEmpty());

    // Nothing is typed, nothing is in front, nobody owns a selection.
    EXPECT_FALSE(backends.keys->isAvailable());
    EXPECT_EQ(backends.keys->unavailableReason(), backends.inputCapabilities->keySynthesis().reason);
    EXPECT_EQ(backends.keys->paste(), KeySynthesizer::Result::unavailable);
    EXPECT_EQ(backends.keys->undo(), KeySynthesizer::Result::unavailable);
    EXPECT_FALSE(backends.frontIsTerminal());
    EXPECT_FALSE(backends.frontWindow->frontWindow().has_value());
    EXPECT_FALSE(backends.selections->readAll(SelectionReader::Selection::clipboard, {}).hasOwner);
    EXPECT_FALSE(backends.selections->readText(SelectionReader::Selection::primary, 100ms).has_value());
    EXPECT_FALSE(backends.clipboardRequests->isActive());
}

} // namespace
