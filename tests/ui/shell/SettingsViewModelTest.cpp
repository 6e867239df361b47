// The settings page's rules without a display: the engine cards, launch at login against a real
// autostart entry, the permission rows, the version line and stored values that make no sense.
#include "ui/shell/SettingsViewModel.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/MicrophoneCheck.h"
#include "platform/desktop/SettingsOpener.h"
#include "platform/desktop/SpeechModelCheck.h"
#include "platform/desktop/XdgAutostartLoginItems.h"
#include "platform/x11/EventTap.h"
#include "platform/x11/InputCapabilities.h"
#include "system/HotkeyManager.h"
#include "system/PermissionsManager.h"
#include "ui/shell/HotkeySettingsModel.h"

#include "support/HeldAnswers.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

namespace quorvel {
namespace {

using Engine = TranscriptionEnginePreference;
using Switch = SettingsViewModel::Switch;

// Keeps the defaults file and the autostart entry in one temporary folder, so launch at login is
// checked against a real file on disk.
class SettingsViewModelTest : public ::testing::Test {
protected:
    // Uses the fixture's login items unless the caller passed its own. Each call replaces the
    // model, destroying the previous one.
    SettingsViewModel& open(SettingsServices services = {}) {
        if (!services.loginItems)
            services.loginItems = &loginItems;
        model = std::make_unique<SettingsViewModel>(defaults, services);
        return *model;
    }

    // Returns the settings file's raw bytes, or empty when it does not exist. Comparing before and
    // after shows nothing reached disk, beyond what the changed signal reports.
    QByteArray settingsFile() const {
        QFile file(dir.filePath(QStringLiteral("defaults.conf")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The autostart folder is created first, because the entry's file cannot be opened inside a
    // missing folder. A failed ASSERT here leaves only this helper.
    void writeEntry(const QByteArray& text) {
        QDir().mkpath(dir.filePath(QStringLiteral("autostart")));
        QFile file(entryPath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.conf"))};
    QString entryPath = dir.filePath(QStringLiteral("autostart/quorvel.desktop"));
    XdgAutostartLoginItems loginItems{entryPath, QStringLiteral("/usr/bin/quorvel")};
    std::unique_ptr<SettingsViewModel> model;
};

// Selection follows the stored string: "junk" falls back to hybrid and "cloud" selects no card.
// Enabling depends on local-only alone, so a stored hybrid under local-only is selected yet
// disabled.
TEST_F(SettingsViewModelTest, EngineCardTable) {
    const struct Case {
        bool localOnly;
        const char* stored;
        std::optional<Engine> selected;
    } cases[] = {
        {false, "hybrid", Engine::hybrid},      {false, "streaming", Engine::streaming},
        {false, "local", Engine::local},        {false, "cloud", std::nullopt},
        {false, "junk", Engine::hybrid},        {true, "hybrid", Engine::hybrid},
        {true, "streaming", Engine::streaming}, {true, "local", Engine::local},
        {true, "cloud", std::nullopt},          {true, "junk", Engine::hybrid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "local-only " << c.localOnly << ", stored " << c.stored);
        defaults.setValue(SettingsKeys::localOnlyMode, c.localOnly);
        defaults.setValue(SettingsKeys::transcriptionEngine, QString::fromLatin1(c.stored));
        // open() rebuilds the model so it reads this row's stored values.
        const QList<SettingsViewModel::EngineCard> cards = open().engineCards();
        ASSERT_EQ(cards.size(), 3);
        EXPECT_EQ(cards[0].preference, Engine::hybrid);
        EXPECT_EQ(cards[1].preference, Engine::streaming);
        EXPECT_EQ(cards[2].preference, Engine::local);
        for (const SettingsViewModel::EngineCard& card : cards) {
            EXPECT_EQ(card.isSelected, c.selected == card.preference) << card.title.toStdString();
            // Every card is enabled unless local-only is on; then only local stays enabled, and
            // disabled cards drop to 0.45 opacity.
            const bool enabled = !c.localOnly || card.preference == Engine::local;
            EXPECT_EQ(card.isEnabled, enabled) << card.title.toStdString();
            EXPECT_EQ(card.opacity, enabled ? 1.0 : 0.45);
        }
    }
}

// chooseEngine stores the choice. Under local-only, any choice but local writes nothing, including
// cloud, which no card offers.
TEST_F(SettingsViewModelTest, ACardStoresItsChoiceAndADisabledCardDoesNothing) {
    SettingsViewModel& settings = open();
    settings.chooseEngine(Engine::streaming);
    EXPECT_EQ(defaults.stringValue(SettingsKeys::transcriptionEngine), QStringLiteral("streaming"));

    defaults.setValue(SettingsKeys::localOnlyMode, true);
    defaults.setValue(SettingsKeys::transcriptionEngine, QStringLiteral("local"));
    // The spy starts after the setup writes, so only chooseEngine's writes would be counted.
    QSignalSpy writes(&defaults, &UserDefaults::changed);
    settings.chooseEngine(Engine::hybrid);
    settings.chooseEngine(Engine::streaming);
    settings.chooseEngine(Engine::cloud); // offered by no card
    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(settings.currentEngine(), Engine::local);
}

// The first pass has no entry and nothing stored; the second has a matching entry and a stored
// true. Either way, opening and two refreshes leave the file byte for byte unchanged.
TEST_F(SettingsViewModelTest, OpeningWritesNothingWhenLaunchAtLoginAgreesWithTheAutostartEntry) {
    for (const bool on : {false, true}) {
        SCOPED_TRACE(on ? "entry present, stored on" : "no entry, nothing stored");
        if (on) {
            writeEntry("[Desktop Entry]\nType=Application\nExec=/usr/bin/quorvel\n");
            defaults.setValue(SettingsKeys::launchAtLogin, true);
        }
        // Read after this pass's own setup writes, so those are part of the snapshot.
        const QByteArray before = settingsFile();
        QSignalSpy writes(&defaults, &UserDefaults::changed);
        SettingsViewModel& settings = open();
        settings.pageAppeared();
        settings.pageAppeared();
        EXPECT_EQ(writes.count(), 0);
        EXPECT_EQ(settingsFile(), before);
        EXPECT_EQ(settings.isOn(Switch::launchAtLogin), on);
    }
}

// Before any refresh the switch shows the stored value. pageAppeared then reads the entry and
// rewrites the stored flag to match, without creating an entry.
TEST_F(SettingsViewModelTest, TheRefreshFollowsTheAutostartEntryBothWays) {
    defaults.setValue(SettingsKeys::launchAtLogin, true); // stale: no entry exists
    SettingsViewModel& settings = open();
    EXPECT_TRUE(settings.isOn(Switch::launchAtLogin));
    settings.pageAppeared();
    EXPECT_FALSE(defaults.boolValue(SettingsKeys::launchAtLogin));
    EXPECT_FALSE(QFileInfo::exists(entryPath)) << "the refresh registers nothing";

    // Hidden=true is off; an entry written by hand that runs is on.
    writeEntry("[Desktop Entry]\nType=Application\nExec=quorvel\nHidden=true\n");
    settings.pageAppeared();
    EXPECT_FALSE(settings.isOn(Switch::launchAtLogin));
    // Exec=quorvel differs from the executable path the login items were given, yet the entry
    // still counts as on.
    writeEntry("[Desktop Entry]\nType=Application\nExec=quorvel\n");
    settings.pageAppeared();
    EXPECT_TRUE(defaults.boolValue(SettingsKeys::launchAtLogin));
}

TEST_F(SettingsViewModelTest, TheSwitchWritesAndRemovesTheEntryAndSaysWhatCouldNotBeChanged) {
    SettingsViewModel& settings = open();
    // Turning the switch on writes both the entry and the stored flag; turning it off removes the
    // file.
    settings.setOn(Switch::launchAtLogin, true);
    EXPECT_TRUE(loginItems.isEnabled());
    EXPECT_TRUE(defaults.boolValue(SettingsKeys::launchAtLogin));
    settings.setOn(Switch::launchAtLogin, false);
    EXPECT_FALSE(QFileInfo::exists(entryPath));
    EXPECT_TRUE(settings.problem().isEmpty());

    // The autostart folder cannot exist: a file stands where it would go.
    QFile blocker(dir.filePath(QStringLiteral("blocked")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Its folder would have to sit inside the plain file "blocked", so creating it fails.
    XdgAutostartLoginItems blocked(dir.filePath(QStringLiteral("blocked/autostart/quorvel.desktop")),
                                   QStringLiteral("/usr/bin/quorvel"));
    SettingsServices services;
    services.loginItems = &blocked;
    SettingsViewModel& failing = open(services);
    QSignalSpy changed(&failing, &SettingsViewModel::changed);
    // The failure is reported as a single-line problem, and changed fires so the page can show it.
    failing.setOn(Switch::launchAtLogin, true);
    EXPECT_TRUE(failing.problem().startsWith(QStringLiteral("Could not create the folder")))
        << failing.problem().toStdString();
    EXPECT_FALSE(failing.problem().contains(u'\n'));
    EXPECT_GE(changed.count(), 1);
    EXPECT_TRUE(failing.isOn(Switch::launchAtLogin))
        << "the switch keeps the user's value until the page reappears";
    // The refresh finds no entry, so the switch follows the file and goes off.
    failing.pageAppeared();
    EXPECT_FALSE(failing.isOn(Switch::launchAtLogin));
}

TEST_F(SettingsViewModelTest, ASettingThatCannotBeWrittenIsSaidInOneLine) {
    // A file stands where the settings folder would be, so nothing can be written.
    QFile blocker(dir.filePath(QStringLiteral("notAFolder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    UserDefaults unwritable(dir.filePath(QStringLiteral("notAFolder/Quorvel.conf")));
    // Opening only reads, so the problem stays empty until the first write fails. That write,
    // turning sound effects off, reports one fixed sentence.
    SettingsViewModel settings(unwritable, {});
    EXPECT_TRUE(settings.problem().isEmpty()) << "opening tries no write";
    settings.setOn(Switch::soundEffects, false);
    EXPECT_EQ(settings.problem(),
              QStringLiteral("Settings could not be saved: the settings file is not writable."));
}

// A listener's tap that runs posted work at once and holds nothing but what the test says another
// program holds.
class InProcessTap final : public EventTap {
public:
    // Combinations the test declares held by another program; takenAmong reports matches against
    // this list.
    std::vector<KeyCombination> heldElsewhere;
    // The last list handed to setGrabs, showing what the listener currently holds.
    std::vector<KeyCombination> grabs;

    // The handler is ignored; start only marks the tap running and reports success.
    bool start(Handler*) override { return m_running = true; }
    void stop() override { m_running = false; }
    bool isRunning() const override { return m_running; }
    QString unavailableReason() const override { return {}; }
    // Posted work runs synchronously inside post while running, and is dropped while stopped.
    void post(std::function<void()> fn) override {
        if (m_running)
            fn();
    }
    Clock& clock() override { return Clock::system(); }
    // Records the requested combinations and returns an empty list, whatever was asked.
    std::vector<KeyCombination> setGrabs(const std::vector<KeyCombination>& combinations) override {
        grabs = combinations;
        return {};
    }
    // Returns the requested combinations found in heldElsewhere, in request order, matched with
    // KeyCombination's ==.
    std::vector<KeyCombination> takenAmong(const std::vector<KeyCombination>& combinations) override {
        std::vector<KeyCombination> taken;
        for (const KeyCombination& c : combinations) {
            if (std::find(heldElsewhere.begin(), heldElsewhere.end(), c) != heldElsewhere.end())
                taken.push_back(c);
        }
        return taken;
    }
    void sendMaskingKey() override {}

private:
    bool m_running = false;
};

// The editor opens before the listener starts. Start and load then grab three bindings, and the
// editor's hold empties the grabs again once events are processed.
TEST_F(SettingsViewModelTest, TheEditorKeepsTheListenerBareEvenWhenItStartsMeanwhileAndAsksWhatIsHeld) {
    auto owned = std::make_unique<InProcessTap>();
    InProcessTap* tap = owned.get();
    // The default hands-free shortcut, Control + Alt + Space, held by another program.
    tap->heldElsewhere = {{49, HotkeyConfiguration::controlFlag | HotkeyConfiguration::optionFlag}};
    HotkeyManager listener(std::move(owned));
    SettingsServices services;
    services.hotkeys = &listener;
    SettingsViewModel& settings = open(services);

    // While this editor lives, the listener is to hold no bindings.
    std::unique_ptr<HotkeySettingsModel> editor = settings.openShortcutEditor();
    // The controller's start-up retry starts the listener and loads the stored bindings into it.
    ASSERT_TRUE(listener.start());
    listener.updateBindings(HotkeyBindingStore::load(defaults));
    EXPECT_EQ(tap->grabs.size(), 3u);
    // Lets the queued work run, which re-applies the editor's empty set.
    QCoreApplication::processEvents();
    EXPECT_TRUE(tap->grabs.empty()) << "paused again once the start is done";

    const HotkeyConfiguration handsFreeDefault =
        HotkeyBindingStore::defaults().bindings.at(HotkeyAction::handsFree).configs.first();
    // Recording Control + K for command mode makes the editor ask the tap what is held, and
    // processEvents lets the answer arrive.
    editor->startRecording(HotkeyAction::commandMode, -1);
    editor->handleCapture(
        HotkeyConfiguration{40, HotkeyConfiguration::controlFlag, QStringLiteral("Control + K")});
    QCoreApplication::processEvents();
    // The hands-free default is the combination held elsewhere; the newly recorded one is not.
    EXPECT_TRUE(editor->isTaken(handsFreeDefault));
    EXPECT_FALSE(editor->isTaken(editor->binding(HotkeyAction::commandMode).configs.last()));

    // Destroying the editor without Save hands the three stored bindings back to the listener.
    editor.reset(); // closed without Save
    EXPECT_EQ(tap->grabs.size(), 3u) << "the stored bindings are back";
}

// One object plays the four roles the permissions manager asks for, with answers scripted through
// its fields.
class ScriptedSession final : public MicrophoneCheck,
                              public SpeechModelCheck,
                              public InputCapabilities,
                              public SettingsOpener {
public:
    bool microphone = false;
    // Holds the microphone checks when the test asks, as a slow sound server.
    test::HeldAnswers checks;
    // Every page the code asked to open, in order; open always reports success.
    std::vector<Page> opened;

    // Answers through checks with the current microphone value, so a test can hold the answer and
    // resolve it later.
    QCoro::Task<bool> inputDeviceAvailable() override { return checks.answer(microphone); }
    bool open(Page page) override {
        opened.push_back(page);
        return true;
    }
    bool modelLoads() override { return true; }
    // Key synthesis is reported available. Global key events are reported unavailable, with a
    // one-line reason naming the X11 session.
    Capability keySynthesis() override { return {true, {}}; }
    Capability globalKeyEvents() override {
        return {false,
                QStringLiteral("Global shortcuts need an X11 session: this Wayland session does not let "
                               "applications watch the keyboard.")};
    }
};

// All four checks run before the model opens, so the rows start filled. No settings opener is
// given here.
TEST_F(SettingsViewModelTest, GrantIsOfferedOnlyWhileMissingAndTheReasonIsOneLine) {
    ScriptedSession session;
    PermissionsManager permissions(&session, &session, &session, nullptr);
    permissions.checkMicrophone();
    permissions.checkAccessibility();
    permissions.checkInputMonitoring();
    permissions.checkSpeechRecognition();
    SettingsServices services;
    services.permissions = &permissions;
    SettingsViewModel& settings = open(services);

    // Yields a default-constructed row if no row has the id.
    auto row = [&](SettingsViewModel::Permission id) {
        for (const SettingsViewModel::PermissionRow& r : settings.permissionRows()) {
            if (r.id == id)
                return r;
        }
        return SettingsViewModel::PermissionRow{};
    };
    using P = SettingsViewModel::Permission;
    EXPECT_FALSE(row(P::microphone).granted);
    EXPECT_FALSE(row(P::microphone).reason.isEmpty());
    EXPECT_TRUE(row(P::accessibility).granted);
    EXPECT_TRUE(row(P::accessibility).reason.isEmpty());
    // The reason comes from the unavailable global key events answer.
    EXPECT_TRUE(row(P::inputMonitoring).reason.contains(QStringLiteral("X11 session")));
    // Every row explains what it is for, and no reason spans more than one line.
    for (const SettingsViewModel::PermissionRow& r : settings.permissionRows()) {
        EXPECT_FALSE(r.meaning.isEmpty());
        EXPECT_FALSE(r.reason.contains(u'\n'));
    }

    QSignalSpy changed(&settings, &SettingsViewModel::changed);
    session.microphone = true;
    // Granting checks again after the microphone turns true; the row flips and changed fires.
    settings.grant(P::microphone);
    EXPECT_TRUE(row(P::microphone).granted);
    EXPECT_TRUE(row(P::microphone).reason.isEmpty());
    EXPECT_GE(changed.count(), 1) << "the page hides Grant as soon as the flag changes";
}

// Grant's answer comes late (a slow sound server) and finds no microphone: the sound settings
// open while the page is there, and not once the user has left it.
TEST_F(SettingsViewModelTest, ALateMicrophoneAnswerOpensTheSoundSettingsOnlyWhileThePageIsThere) {
    ScriptedSession session;
    // Keeps every microphone answer pending until the test resolves it.
    session.checks.holding = true;
    PermissionsManager permissions(&session, &session, &session, &session);
    SettingsServices services;
    services.permissions = &permissions;
    // Both passes share one permissions manager; stopPolling and the clears at the end reset it
    // for the next pass.
    for (const bool leaves : {false, true}) {
        SCOPED_TRACE(leaves);
        // Each pass opens a fresh model and grants the microphone, leaving exactly one held
        // answer.
        open(services).grant(SettingsViewModel::Permission::microphone);
        ASSERT_EQ(session.checks.held.size(), 1u);
        // In the second pass the model is destroyed before the answer arrives.
        if (leaves)
            model.reset();
        // Copied out and the list cleared, so the next pass's size check starts from zero.
        ResumeOnce<bool> answer = session.checks.held.front();
        session.checks.held.clear();
        // The answer is "no microphone". One event turn then lets the waiting grant continue.
        answer.resolve(false);
        QCoreApplication::processEvents();

        // Only a model that still exists opens the sound settings and leaves the manager polling.
        EXPECT_EQ(session.opened, leaves ? std::vector<SettingsOpener::Page>{}
                                         : std::vector<SettingsOpener::Page>{SettingsOpener::Page::sound});
        EXPECT_EQ(permissions.isPolling(), !leaves);
        permissions.stopPolling();
        session.opened.clear();
    }
}

TEST_F(SettingsViewModelTest, TheVersionLineIsVAndTheBuildsVersion) {
    // The expected version comes from a build-time definition. With an empty BundleInfo map the
    // line falls back to v1.0.0.
    EXPECT_EQ(open().versionText(), QStringLiteral("v") + QStringLiteral(QUORVEL_TEST_PROJECT_VERSION));
    EXPECT_EQ(SettingsViewModel(defaults, {}, BundleInfo(QVariantMap())).versionText(),
              QStringLiteral("v1.0.0"));
}

TEST_F(SettingsViewModelTest, StoredValuesThatMakeNoSenseShowTheFallbacksAndAreNotRewritten) {
    // A bindings list holding a bare string and an unknown action, an unknown engine and language,
    // and a non-boolean for sound effects.
    defaults.setValue(SettingsKeys::hotkeyBindings,
                      QByteArray(R"({"bindings":["pushToTalk",{"action":"nap"}]})"));
    defaults.setValue(SettingsKeys::transcriptionEngine, QStringLiteral("junk"));
    defaults.setValue(SettingsKeys::language, QStringLiteral("xx"));
    defaults.setValue(SettingsKeys::soundEffectsEnabled, QStringLiteral("maybe"));
    // The snapshot and the spy are taken after the setup writes, so only later writes would show.
    const QByteArray before = settingsFile();
    QSignalSpy writes(&defaults, &UserDefaults::changed);

    SettingsViewModel& settings = open();
    settings.pageAppeared();
    EXPECT_EQ(settings.currentEngine(), Engine::hybrid);
    // The unknown language code falls back to index 0, English.
    EXPECT_EQ(settings.languageIndex(), 0);
    EXPECT_EQ(SettingsViewModel::languages().at(settings.languageIndex()).label, QStringLiteral("English"));
    EXPECT_TRUE(settings.isOn(Switch::showInDock)) << "the page's own default without a registered one";
    EXPECT_FALSE(settings.isOn(Switch::localOnlyMode));
    const std::unique_ptr<HotkeySettingsModel> editor = settings.openShortcutEditor();
    // The editor starts from the default bindings, as if nothing readable were stored.
    EXPECT_EQ(editor->store(), HotkeyBindingStore::defaults());

    EXPECT_EQ(writes.count(), 0);
    EXPECT_EQ(settingsFile(), before);
}

// With nothing stored the picker shows index 0. Indices 9 and 10 both store "auto".
TEST_F(SettingsViewModelTest, TheLanguagePickerStoresTheCodeOfItsChoice) {
    SettingsViewModel& settings = open();
    EXPECT_FALSE(defaults.hasStoredValue(SettingsKeys::language));
    EXPECT_EQ(settings.languageIndex(), 0);
    settings.chooseLanguage(9);
    EXPECT_EQ(defaults.stringValue(SettingsKeys::language), QStringLiteral("auto"));
    settings.chooseLanguage(10);
    EXPECT_EQ(defaults.stringValue(SettingsKeys::language), QStringLiteral("auto"));
}

} // namespace
} // namespace quorvel
