// The shortcut editor against the real shortcut listener on an X display: keys typed on the Xvfb
// keyboard are recorded, not acted on, while the editor is open; the saved shortcuts act at once;
// combinations another client holds are marked.
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "platform/x11/X11EventTap.h"
#include "support/XKeyboard.h"
#include "system/HotkeyManager.h"
#include "ui/design/DesignSystem.h"
#include "ui/shell/HotkeyActionRow.h"
#include "ui/shell/HotkeySettingsModel.h"
#include "ui/shell/HotkeySettingsSheet.h"
#include "ui/shell/KeyRecorderView.h"
#include "ui/shell/OnboardingView.h"
#include "ui/shell/SettingsView.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// Xlib last: its macros (None, Bool, Status) clash with names in the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace quorvel::test {
namespace {

using C = HotkeyConfiguration;
using Delivery = std::pair<HotkeyAction, HotkeyEventType>;

// Another X client holding one key combination, as a desktop's own shortcut would.
class OtherClientGrab {
public:
    enum class Kind { core, xi2 };

    OtherClientGrab(Kind kind, const char* keysym, unsigned modifiers)
        : m_display(XOpenDisplay(nullptr)) {
        const Window root = DefaultRootWindow(m_display);
        const int keycode = XKeysymToKeycode(m_display, XStringToKeysym(keysym));
        if (kind == Kind::core) {
            XGrabKey(m_display, keycode, modifiers, root, True, GrabModeAsync, GrabModeAsync);
        } else {
            unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
            XISetMask(mask, XI_KeyPress);
            int count = 0;
            XIDeviceInfo* devices = XIQueryDevice(m_display, XIAllMasterDevices, &count);
            for (int i = 0; i < count; ++i) {
                if (devices[i].use != XIMasterKeyboard)
                    continue;
                XIEventMask eventMask{devices[i].deviceid, sizeof mask, mask};
                XIGrabModifiers grabModifiers{static_cast<int>(modifiers), 0};
                XIGrabKeycode(m_display, devices[i].deviceid, keycode, root, XIGrabModeAsync, XIGrabModeAsync,
                              False, &eventMask, 1, &grabModifiers);
            }
            XIFreeDeviceInfo(devices);
        }
        XSync(m_display, False);
    }
    ~OtherClientGrab() { XCloseDisplay(m_display); }

private:
    Display* m_display;
};

class SettingsDesktopTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { DesignSystem::apply(); }

    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the desktop session (scripts/desktop-session)";
        ASSERT_TRUE(keyboard.isValid());
        listener.setOnAction([this](HotkeyAction action, HotkeyEventType type) {
            deliveries.push_back({action, type});
        });
    }

    void startListener() {
        QSignalSpy applied(&listener, &HotkeyManager::bindingsApplied);
        listener.updateBindings(HotkeyBindingStore::load(defaults));
        ASSERT_TRUE(listener.start()) << listener.unavailableReason().toStdString();
        ASSERT_TRUE(applied.wait(5000));
    }

    SettingsView& openPage() {
        SettingsServices services;
        services.hotkeys = &listener;
        page = std::make_unique<SettingsView>(defaults, services);
        page->resize(720, 800);
        page->show();
        page->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        return *page;
    }

    // Opens the editor from the page and waits until the listener has given up its bindings.
    HotkeySettingsSheet& openEditor() {
        QSignalSpy applied(&listener, &HotkeyManager::bindingsApplied);
        QTest::mouseClick(page->findChild<QPushButton*>(QStringLiteral("changeHotkeysButton")),
                          Qt::LeftButton);
        auto* sheet = page->findChild<HotkeySettingsSheet*>();
        EXPECT_NE(sheet, nullptr);
        EXPECT_TRUE(QTest::qWaitForWindowActive(sheet));
        EXPECT_TRUE(applied.wait(5000));
        return *sheet;
    }

    // Starts capturing in the action's row with its edit button and waits for the keyboard.
    KeyRecorderView* record(HotkeySettingsSheet& sheet, HotkeyAction action) {
        auto* row =
            sheet.findChild<HotkeyActionRow*>(QStringLiteral("hotkeyRow_") + hotkeyActionRawValue(action));
        QTest::mouseClick(row->findChild<QPushButton*>(QStringLiteral("editShortcutButton")), Qt::LeftButton);
        KeyRecorderView* recorder = row->recorder();
        EXPECT_TRUE(QTest::qWaitFor([&] { return recorder->hasFocus(); }, 3000));
        return recorder;
    }

    void tap(const char* keysym, int holdMs = 300) {
        keyboard.press(keysym);
        QTest::qWait(holdMs);
        keyboard.release(keysym);
        QTest::qWait(300);
    }

    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.conf"))};
    HotkeyManager listener{std::make_unique<X11EventTap>()};
    XKeyboard keyboard;
    std::vector<Delivery> deliveries;
    std::unique_ptr<SettingsView> page;
};

TEST_F(SettingsDesktopTest, KeysPressedInTheEditorAreRecordedAndTheSavedShortcutActsAtOnce) {
    startListener();
    openPage();
    HotkeySettingsSheet& sheet = openEditor();
    HotkeySettingsModel& editor = sheet.model();

    // Alt is the running push-to-talk shortcut; in the editor it is only recorded.
    record(sheet, HotkeyAction::pushToTalk);
    tap("Alt_L");
    EXPECT_FALSE(editor.recordingAction());
    EXPECT_EQ(editor.binding(HotkeyAction::pushToTalk).configs,
              (QList<C>{C{-1, C::optionFlag, QStringLiteral("Option")}}));
    EXPECT_TRUE(deliveries.empty()) << "no dictation started from the editor";

    // Escape ends a capture and leaves the editor open.
    record(sheet, HotkeyAction::commandMode);
    tap("Escape", 50);
    EXPECT_FALSE(editor.recordingAction());
    EXPECT_TRUE(sheet.isVisible());

    record(sheet, HotkeyAction::pushToTalk);
    tap("F5", 50);
    ASSERT_EQ(editor.binding(HotkeyAction::pushToTalk).configs, (QList<C>{C{96, 0, QStringLiteral("F5")}}));
    EXPECT_TRUE(deliveries.empty());

    QSignalSpy applied(&listener, &HotkeyManager::bindingsApplied);
    QTest::mouseClick(sheet.findChild<QPushButton*>(QStringLiteral("saveButton")), Qt::LeftButton);
    ASSERT_TRUE(applied.wait(5000));
    QTest::qWait(100);
    EXPECT_EQ(
        HotkeyBindingStore::load(defaults).bindings.at(HotkeyAction::pushToTalk).configs.first().keyCode, 96);

    tap("F5");
    ASSERT_TRUE(QTest::qWaitFor([&] { return deliveries.size() >= 2; }, 3000));
    EXPECT_EQ(deliveries, (std::vector<Delivery>{{HotkeyAction::pushToTalk, HotkeyEventType::down},
                                                 {HotkeyAction::pushToTalk, HotkeyEventType::up}}));
    deliveries.clear();
    tap("Alt_L");
    EXPECT_TRUE(deliveries.empty()) << "the old shortcut no longer starts a dictation";
}

TEST_F(SettingsDesktopTest, ClosingTheEditorWithoutSavingGivesTheListenerItsBindingsBack) {
    startListener();
    openPage();
    HotkeySettingsSheet& sheet = openEditor();
    record(sheet, HotkeyAction::pushToTalk);
    tap("F5", 50);

    QSignalSpy applied(&listener, &HotkeyManager::bindingsApplied);
    QTest::mouseClick(sheet.findChild<QPushButton*>(QStringLiteral("closeButton")), Qt::LeftButton);
    // The closed editor deletes itself on the next turn of the main loop, which a test only has
    // once it asks for it; its going hands the bindings back.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(page->findChild<HotkeySettingsSheet*>(), nullptr);
    ASSERT_TRUE(applied.wait(5000));
    EXPECT_FALSE(defaults.hasStoredValue(SettingsKeys::hotkeyBindings));

    tap("Alt_L");
    ASSERT_TRUE(QTest::qWaitFor([&] { return deliveries.size() >= 2; }, 3000));
    EXPECT_EQ(deliveries.front(), (Delivery{HotkeyAction::pushToTalk, HotkeyEventType::down}));
}

TEST_F(SettingsDesktopTest, TheOnboardingSaysWhenAnotherProgramHoldsTheShortcutItTeaches) {
    // The default hands-free shortcut (Ctrl + Alt + Space) held by another client; the listener
    // has not started, as during the first run.
    const OtherClientGrab grab(OtherClientGrab::Kind::core, "space", ControlMask | Mod1Mask);
    ASSERT_FALSE(listener.isEnabled());
    OnboardingView wizard(OnboardingView::Services{&defaults, nullptr, {}, &listener});
    const auto takenLine = [&](OnboardingStep step) {
        auto* line = wizard.page(step)->findChild<QLabel*>(QStringLiteral("onboardingShortcutTaken"));
        return line && !line->isHidden() ? line->text() : QString();
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !takenLine(OnboardingStep::handsFree).isEmpty(); }, 3000));
    EXPECT_EQ(takenLine(OnboardingStep::handsFree),
              QStringLiteral("Ctrl + Alt + Space (Hands-Free Mode) is taken by another program."));
    EXPECT_EQ(takenLine(OnboardingStep::pushToTalk), QString()) << "a modifier alone is never taken";
    EXPECT_FALSE(listener.isEnabled()) << "the probe starts no listener";
}

TEST_F(SettingsDesktopTest, CombinationsAnotherClientHoldsShowAsTaken) {
    // Ctrl + Alt + K held through a core grab, Ctrl + Alt + J through an XI2 grab.
    const OtherClientGrab coreGrab(OtherClientGrab::Kind::core, "k", ControlMask | Mod1Mask);
    const OtherClientGrab xi2Grab(OtherClientGrab::Kind::xi2, "j", ControlMask | Mod1Mask);
    const C ctrlAltK{40, C::controlFlag | C::optionFlag, QStringLiteral("Control + Option + K")};
    const C ctrlAltJ{38, C::controlFlag | C::optionFlag, QStringLiteral("Control + Option + J")};
    HotkeyBindingStore stored = HotkeyBindingStore::defaults();
    stored.bindings[HotkeyAction::commandMode].configs = {ctrlAltK};
    stored.save(defaults);
    startListener();
    SettingsView& settings = openPage();

    const QStringList lines = settings.model().takenShortcutLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("Ctrl + Alt + K (Command Mode) is taken by another program.")))
        << lines.join(u'|').toStdString();

    HotkeySettingsSheet& sheet = openEditor();
    HotkeySettingsModel& editor = sheet.model();
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.isTaken(ctrlAltK); }, 3000))
        << "the editor asks the listener, which holds no bindings while it is open";
    EXPECT_FALSE(editor.isTaken(editor.binding(HotkeyAction::pasteLastTranscript).configs.first()));

    // A combination recorded in the editor is asked about at once, before any Save.
    editor.startRecording(HotkeyAction::handsFree, -1);
    editor.handleCapture(ctrlAltJ);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor.isTaken(ctrlAltJ); }, 3000));
    auto* row = sheet.findChild<HotkeyActionRow*>(QStringLiteral("hotkeyRow_handsFree"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return row->findChild<QWidget*>(QStringLiteral("takenMark_1")) != nullptr; }, 3000));
}

} // namespace
} // namespace quorvel::test
