// The batch clean-up replacing typed pieces in a Qt text field while the clipboard belongs to an
// owner that answers steadily but slowly (a large picture served in INCR pieces): the real hold
// of the user's input, listener, key synthesizer, inserter and selection reader on the X server.

#include "DesktopFixtures.h"
#include "core/DictationHost.h"
#include "core/DictationServices.h"
#include "core/TextDelivery.h"
#include "platform/backends/PlatformBackends.h"
#include "platform/x11/KeySynthesizer.h"
#include "platform/x11/UserInputHold.h"
#include "support/AwaitTask.h"
#include "system/ClipboardManager.h"
#include "system/FocusedAppDetector.h"
#include "system/HotkeyManager.h"
#include "system/SelectedTextReader.h"
#include "system/TextInserter.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <X11/keysym.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

// replaceTypedText asks nothing of the controller.
class IdleHost final : public DictationHost {
public:
    quint64 dictationGeneration() const override { return 1; }
    bool ownsRecording(quint64) const override { return true; }
    bool hasBegunAfter(quint64) const override { return false; }
    void discardRecordingOf(const std::optional<QString>&, quint64) override {}
    RecordingState recordingState() const override { return RecordingState::idle; }
    bool isStarting() const override { return false; }
    void setRecordingState(RecordingState) override {}
    bool isHandsFreeMode() const override { return false; }
    void setHandsFreeMode(bool) override {}
    DictationRecord currentDictation() const override { return {}; }
    ModelContainer* modelContainer() const override { return nullptr; }
    QCoro::Task<> startDictation() override { co_return; }
    void reportError(QString) override {}
    void withdrawError(const QString&) override {}
    void sayNotice(const QString&) override {}
    void showTranscription(const QString&) override {}
    void keepForPaste(const QString&) override {}
    void clearSelectedTextForCommand() override {}
    void resumeMedia() override {}
    void hideIndicator() override {}
    void schedulePreWarm() override {}
};

struct SlowOwnerCase {
    const char* name;
    /// Keys the user taps on the keyboard, one a second from the start of the replacement.
    std::vector<unsigned long> keys;
    QString field;
};

void PrintTo(const SlowOwnerCase& c, std::ostream* out) {
    *out << c.name;
}

const QString pieces = QStringLiteral("hello there and the rest");
const QString cleaned = QStringLiteral("Hello there and the rest.");

class SlowClipboardCleanUpTest : public ::testing::TestWithParam<SlowOwnerCase> {
public:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the desktop session (scripts/desktop-session)";
        hotkeys = std::make_unique<HotkeyManager>(std::move(backends.eventTap));
        ASSERT_TRUE(hotkeys->start());
        clipboard = std::make_unique<ClipboardManager>(backends.selections.get());
        inserter =
            std::make_unique<TextInserter>(clipboard.get(), backends.keys.get(), backends.frontWindow.get(),
                                           backends.clipboardRequests.get(), &Clock::system());
        selectionClipboard =
            std::make_unique<ClipboardManager>(backends.selections.get(), &clipboard->queue());
        selectedText = std::make_unique<SelectedTextReader>(
            selectionClipboard.get(), backends.selections.get(), backends.frontWindow.get(),
            backends.keys.get(), &Clock::system());
        detector = std::make_unique<FocusedAppDetector>(backends.frontWindow.get(), nullptr);
        services.textInserter = inserter.get();
        services.selectedTextReader = selectedText.get();
        services.focusedAppDetector = detector.get();
        services.frontIsTerminal = backends.frontIsTerminal;
        services.inputHold = backends.inputHold.get();
        HotkeyManager* listener = hotkeys.get();
        services.syncUserInput = [listener](std::function<void(quint64)> answer) {
            listener->syncUserInput(std::move(answer));
        };
        delivery = std::make_unique<TextDelivery>(services, TextDelivery::Options{}, host);
    }

    std::optional<quint64> syncedCount() {
        std::optional<quint64> count;
        hotkeys->syncUserInput([&count](quint64 n) { count = n; });
        (void)QTest::qWaitFor([&] { return count.has_value(); }, 3000);
        return count;
    }

    PlatformBackends backends = PlatformBackends::forThisSession();
    std::unique_ptr<HotkeyManager> hotkeys;
    std::unique_ptr<ClipboardManager> clipboard;
    std::unique_ptr<ClipboardManager> selectionClipboard;
    std::unique_ptr<TextInserter> inserter;
    std::unique_ptr<SelectedTextReader> selectedText;
    std::unique_ptr<FocusedAppDetector> detector;
    DictationServices services;
    IdleHost host;
    std::unique_ptr<TextDelivery> delivery;
};

} // namespace

// Reading the picture takes longer than the user's input may be held: the user's keys never land
// on the selected pieces, and the field keeps either the cleaned text or the pieces, with the keys
// after them.
TEST_P(SlowClipboardCleanUpTest, TheUsersKeysNeverReplaceTheSelectedPieces) {
    const SlowOwnerCase& c = GetParam();
    FixtureProcess owner;
    ASSERT_TRUE(owner.start(fixtureProgram(QStringLiteral("quorvel_test_slow_clipboard_owner")),
                            {QString::number(4 << 20), QStringLiteral("250")}));
    ASSERT_TRUE(owner.waitForLine("READY"));
    FixtureProcess field;
    ASSERT_TRUE(field.start(fixtureProgram(QStringLiteral("quorvel_test_textfield")), {}));
    ASSERT_TRUE(field.waitForLine("READY"));
    ASSERT_TRUE(waitUntilInFront(field.pid()));
    const auto fieldText = [&field] {
        return QString::fromUtf8(QByteArray::fromBase64(field.lastLine("TEXT").value_or(QByteArray())));
    };

    ASSERT_EQ(backends.keys->typeText(pieces), KeySynthesizer::Result::sent);
    ASSERT_TRUE(QTest::qWaitFor([&] { return fieldText() == pieces; }, 5000));
    const std::optional<FocusedAppInfo> target = detector->detectFocusedApp();
    const TypedPieces typed{pieces, syncedCount()};
    ASSERT_TRUE(typed.inputMark);

    for (std::size_t i = 0; i < c.keys.size(); ++i) {
        const unsigned long key = c.keys[i];
        QTimer::singleShot(std::chrono::milliseconds(1000 * (i + 1)), [key] {
            typeOnPhysicalKeyboard(key, true);
            typeOnPhysicalKeyboard(key, false);
        });
    }
    bool replaced = false;
    awaitTask(
        [&]() -> QCoro::Task<> { replaced = co_await delivery->replaceTypedText(typed, cleaned, target); }(),
        30000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fieldText() == c.field; }, 5000)) << fieldText().toStdString();
    EXPECT_EQ(replaced, c.field.startsWith(cleaned));
    // The picture was never taken off the clipboard: nothing of it needs putting back.
    EXPECT_EQ(backends.selections->ownerProcessId(SelectionReader::Selection::clipboard), owner.pid());
}

INSTANTIATE_TEST_SUITE_P(
    CleanUp, SlowClipboardCleanUpTest,
    ::testing::Values(
        // The cleaned text is typed over the pieces: a paste would take the picture away.
        SlowOwnerCase{"NobodyTypes", {}, cleaned},
        // Keys typed while the clipboard is read: the user acted since the pieces, which stay.
        SlowOwnerCase{"TheUserTypesMeanwhile", {XK_q, XK_w, XK_z}, pieces + QStringLiteral("qwz")}),
    [](const auto& info) { return std::string(info.param.name); });
