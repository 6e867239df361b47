// The settings page over the real dictation controller and its transcription manager: the engine
// cards, local-only mode and the task bar switch as the user clicks them, and a page opened over
// stored values that make no sense.
#include "account/AuthService.h"
#include "core/DictationFixture.h"
#include "platform/SettingsKeys.h"
#include "platform/desktop/XdgAutostartLoginItems.h"
#include "support/FakeSecureStore.h"
#include "ui/design/DesignSystem.h"
#include "ui/design/QVToggle.h"
#include "ui/shell/EngineOptionCard.h"
#include "ui/shell/HotkeySettingsModel.h"
#include "ui/shell/HotkeySettingsSheet.h"
#include "ui/shell/SettingsView.h"

#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace quorvel::test {
namespace {

using Engine = TranscriptionEnginePreference;

// Builds on DictationFixture, whose defaults, manager, state, apiKey and makeState the tests use.
// It adds login items writing into its own temporary folder, plus the page under test.
class SettingsPageTest : public DictationFixture {
public:
    // Styles are applied once for the suite, before any widget is built.
    static void SetUpTestSuite() { DesignSystem::apply(); }

    // Makes the app state only if the test has not already built one, so a test with its own
    // services keeps them. Each call replaces the previous page.
    SettingsView& openPage() {
        if (!state)
            makeState();
        page = std::make_unique<SettingsView>(*defaults, SettingsServices::of(*state, &loginItems, nullptr));
        page->resize(720, 900);
        page->show();
        // One millisecond of event processing lets the shown page lay itself out and take posted
        // updates before the checks.
        QTest::qWait(1);
        return *page;
    }

    // Looks cards up by object name. A missing card gives nullptr, which selectedCard would
    // dereference.
    EngineOptionCard* card(const char* name) {
        return page->findChild<EngineOptionCard*>(QString::fromLatin1(name));
    }
    QVToggle* toggle(const char* name) { return page->findChild<QVToggle*>(QString::fromLatin1(name)); }
    static void clickSwitch(QVToggle* toggle) {
        // The switch sits at the trailing end; the label is no click target.
        QTest::mouseClick(toggle, Qt::LeftButton, {}, QPoint(toggle->width() - 20, toggle->height() / 2));
    }
    // Returns the first selected card in hybrid, streaming, local order, or nullopt when none is
    // selected, as with a stored "cloud".
    std::optional<Engine> selectedCard() {
        const std::pair<const char*, Engine> cards[] = {{"hybridEngineCard", Engine::hybrid},
                                                        {"streamingEngineCard", Engine::streaming},
                                                        {"localEngineCard", Engine::local}};
        for (const auto& [name, engine] : cards) {
            if (card(name)->isSelected())
                return engine;
        }
        return std::nullopt;
    }

    QTemporaryDir autostart;
    // The executable path is only written into the entry; nothing is run.
    XdgAutostartLoginItems loginItems{autostart.filePath(QStringLiteral("quorvel.desktop")),
                                      QStringLiteral("/usr/bin/quorvel")};
    std::unique_ptr<SettingsView> page;
};

// A card click reaches the manager and the stored string immediately, with no Save step.
TEST_F(SettingsPageTest, ACardSetsTheManagersPreferenceAtOnce) {
    openPage();
    ASSERT_EQ(manager->preferredEngine(), Engine::hybrid);
    QTest::mouseClick(card("streamingEngineCard"), Qt::LeftButton);
    EXPECT_EQ(manager->preferredEngine(), Engine::streaming);
    EXPECT_EQ(defaults->stringValue(SettingsKeys::transcriptionEngine), QStringLiteral("streaming"));
    EXPECT_EQ(selectedCard(), Engine::streaming);

    // "cloud" written elsewhere: no card is selected, and a card replaces it.
    defaults->setValue(SettingsKeys::transcriptionEngine, QStringLiteral("cloud"));
    // The manager follows a value written straight to the defaults, and no card offers cloud.
    EXPECT_EQ(manager->preferredEngine(), Engine::cloud);
    EXPECT_EQ(selectedCard(), std::nullopt);
    QTest::mouseClick(card("localEngineCard"), Qt::LeftButton);
    EXPECT_EQ(manager->preferredEngine(), Engine::local);
}

// Local-only forces local and disables the other two cards. Turning it off brings back streaming
// even though the stored engine string reads "local" by then, so the earlier choice is kept
// somewhere other than that key.
TEST_F(SettingsPageTest, LocalOnlyWhileStreamingSelectsLocalAndOffGivesStreamingBack) {
    defaults->setValue(SettingsKeys::transcriptionEngine, QStringLiteral("streaming"));
    openPage();
    ASSERT_EQ(manager->preferredEngine(), Engine::streaming);

    clickSwitch(toggle("localOnlyModeToggle"));
    EXPECT_TRUE(defaults->boolValue(SettingsKeys::localOnlyMode));
    EXPECT_EQ(manager->preferredEngine(), Engine::local);
    EXPECT_EQ(selectedCard(), Engine::local);
    EXPECT_FALSE(card("hybridEngineCard")->isEnabled());
    EXPECT_FALSE(card("streamingEngineCard")->isEnabled());
    EXPECT_DOUBLE_EQ(card("streamingEngineCard")->opacity(), 0.45);
    EXPECT_TRUE(card("localEngineCard")->isEnabled());

    // The click on the disabled hybrid card changes nothing; the local click picks the engine
    // already in use.
    QTest::mouseClick(card("hybridEngineCard"), Qt::LeftButton);
    QTest::mouseClick(card("localEngineCard"), Qt::LeftButton);
    EXPECT_EQ(manager->preferredEngine(), Engine::local);
    EXPECT_EQ(defaults->stringValue(SettingsKeys::transcriptionEngine), QStringLiteral("local"));

    clickSwitch(toggle("localOnlyModeToggle"));
    EXPECT_EQ(manager->preferredEngine(), Engine::streaming);
    EXPECT_EQ(selectedCard(), Engine::streaming);
    EXPECT_TRUE(card("hybridEngineCard")->isEnabled());
}

TEST_F(SettingsPageTest, LocalOnlyWithoutKeyOrAccountSaysThatTheCloudNeedsOne) {
    const auto notice = [this] { return page->findChild<QLabel*>(QStringLiteral("cloudAccessNotice")); };
    const struct {
        bool key, localOnly, shown;
    } cases[] = {
        {false, true, true},   // nobody signed in: turning it off leads to the sign-in page
        {true, true, false},   // a key: the cloud is there as soon as the switch goes off
        {false, false, false}, // the login page, not this one, asks for an account then
    };
    // The state is made on the first pass only. Later passes change the key and the stored flag,
    // then rebuild just the page.
    for (const auto& c : cases) {
        apiKey = c.key ? std::optional<QString>(QStringLiteral("sk-test")) : std::nullopt;
        defaults->setValue(SettingsKeys::localOnlyMode, c.localOnly);
        openPage();
        ASSERT_TRUE(notice());
        EXPECT_EQ(notice()->isVisible(), c.shown) << "key=" << c.key << " localOnly=" << c.localOnly;
        if (c.shown) {
            // A prefix match, since the notice may carry more text after the shared message.
            EXPECT_TRUE(notice()->text().startsWith(AppState::cloudCredentialsNeededMessage));
        }
    }
}

TEST_F(SettingsPageTest, TheLocalOnlyNoticeFollowsTheSession) {
    auto store = std::make_shared<FakeSecureStore>();
    // A refresh token alone keeps the session signed in.
    store->items.insert(SettingsKeys::legacyRefreshToken, QStringLiteral("refresh"));
    AuthService auth(store, defaults.get(), cloud.url(QStringLiteral("/")));
    // The stored session loads asynchronously, so the test waits for it before checking sign-in.
    ASSERT_TRUE(QTest::qWaitFor([&] { return auth.hasLoadedStoredSession(); }));
    ASSERT_TRUE(auth.isAuthenticated());
    apiKey = std::nullopt;
    AppState::Services services = dictationServices(*this, &clock, FakeAudioInput::factory(microphone));
    services.authService = &auth;
    // Built here with the signed-in service, so openPage keeps this state instead of making one.
    state = std::make_unique<AppState>(services);
    defaults->setValue(SettingsKeys::localOnlyMode, true);
    openPage();
    auto* notice = page->findChild<QLabel*>(QStringLiteral("cloudAccessNotice"));
    ASSERT_TRUE(notice);
    EXPECT_FALSE(notice->isVisible()) << "signed in, the cloud is there when local-only goes off";

    // The same notice widget must react to sign-out without the page being reopened, after one
    // event turn.
    auth.signOut();
    QTest::qWait(1);
    EXPECT_TRUE(notice->isVisible()) << "signed out, the page says what the cloud needs";
}

TEST_F(SettingsPageTest, TheTaskBarSwitchAppliesTheStoredValueAtOnce) {
    QList<bool> applied;
    // Set before makeState so the state is built with this hook.
    applyActivationPolicy = [&](bool showInDock) { applied << showInDock; };
    makeState();
    openPage();
    // Cleared after opening so only the clicks count. The first click turns the switch off and the
    // second turns it back on, giving false then true.
    applied.clear();
    clickSwitch(toggle("showInDockToggle"));
    clickSwitch(toggle("showInDockToggle"));
    EXPECT_EQ(applied, (QList<bool>{false, true}));
}

TEST_F(SettingsPageTest, ScrollBarsShowOnlyWhenSomethingScrolls) {
    SettingsView& view = openPage();
    // At 6000 pixels the whole page fits; at 400 it does not.
    view.resize(720, 6000);
    QTest::qWait(1);
    EXPECT_FALSE(view.verticalScrollBar()->isVisible()) << "the whole page fits";
    view.resize(720, 400);
    QTest::qWait(1);
    EXPECT_TRUE(view.verticalScrollBar()->isVisible());

    // The shortcut editor has a fixed size: its rows show a bar exactly when they are taller.
    HotkeySettingsSheet editor(view.model().openShortcutEditor());
    editor.show();
    QTest::qWait(1);
    auto* rows = editor.findChild<QScrollArea*>(QStringLiteral("hotkeyRows"));
    ASSERT_NE(rows, nullptr);
    // The bar's visibility must match whether the rows are taller than their viewport.
    EXPECT_EQ(rows->verticalScrollBar()->isVisible(), rows->widget()->height() > rows->viewport()->height());
    EXPECT_EQ(rows->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

TEST_F(SettingsPageTest, APageOverStoredNonsenseOpensWithTheFallbacksAndWritesNothing) {
    // Empty bindings JSON, an unknown engine name and an unknown language code.
    defaults->setValue(SettingsKeys::hotkeyBindings, QByteArray("{}"));
    defaults->setValue(SettingsKeys::transcriptionEngine, QStringLiteral("junk"));
    defaults->setValue(SettingsKeys::language, QStringLiteral("tlh"));
    makeState();
    // The spy starts after makeState, so only writes made by the page itself count.
    QSignalSpy writes(defaults.get(), &UserDefaults::changed);
    openPage();
    // Hiding and showing again adds a second appearance of the page, which must also write
    // nothing.
    page->hide();
    page->show();
    QTest::qWait(1);

    EXPECT_EQ(writes.count(), 0);
    // Fallbacks shown: the hybrid card and English. There is no problem line and no account card.
    EXPECT_EQ(selectedCard(), Engine::hybrid);
    EXPECT_EQ(page->findChild<QComboBox*>(QStringLiteral("languagePicker"))->currentText(),
              QStringLiteral("English"));
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("settingsProblem"))->isVisible());
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("accountCardSlot"))->isVisible());
}

} // namespace
} // namespace quorvel::test
