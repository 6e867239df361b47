// Text insertion and selected-text reading through the production X11 backends, into and from
// real applications of other processes.
#include "DesktopFixtures.h"

#include "system/ClipboardManager.h"
#include "system/SelectedTextReader.h"
#include "system/TextInserter.h"

#include "platform/backends/PlatformBackends.h"
#include "platform/x11/ClipboardRequestWatcher.h"
#include "platform/x11/X11SelectionReader.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <future>

#include <X11/keysym.h>

using namespace quorvel;
using namespace quorvel::test;
using namespace std::chrono_literals;

namespace {

const QString kDictated = QStringLiteral("héllo wörld ✓ 東京");

class InsertionDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the desktop session (scripts/desktop-session)";
    }

    std::unique_ptr<FixtureProcess> startInFront(const QString& program, const QStringList& arguments,
                                                 const QByteArray& readyLine = {}) {
        auto process = std::make_unique<FixtureProcess>();
        EXPECT_TRUE(process->start(program, arguments));
        if (!readyLine.isEmpty()) {
            EXPECT_TRUE(process->waitForLine(readyLine));
        }
        EXPECT_TRUE(waitUntilInFront(process->pid()));
        return process;
    }

    std::unique_ptr<FixtureProcess> startField(const QStringList& arguments = {}) {
        return startInFront(fixtureProgram(QStringLiteral("quorvel_test_textfield")), arguments, "READY");
    }

    InsertionToken insert(const QString& text) { return QCoro::waitFor(m_inserter.insert(text)); }

    // What another process gets from the clipboard now (read off the main thread, which must
    // keep answering while we own the clipboard).
    SelectionReader::Contents clipboardSeenFromOutside() {
        auto reading = std::async(std::launch::async, [] {
            SelectionReader::ReadBounds bounds;
            bounds.answerTimeout = 2000ms;
            return X11SelectionReader().readAll(SelectionReader::Selection::clipboard, bounds);
        });
        (void)QTest::qWaitFor([&] { return reading.wait_for(0ms) == std::future_status::ready; }, 5000);
        return reading.get();
    }

    static QByteArray formatData(const SelectionReader::Contents& contents, const QString& target) {
        for (const auto& format : contents.formats) {
            if (format.target == target)
                return format.data;
        }
        return {};
    }

    PlatformBackends m_backends = PlatformBackends::forThisSession();
    ClipboardManager m_clipboard{m_backends.selections.get()};
    TextInserter m_inserter{&m_clipboard, m_backends.keys.get(), m_backends.frontWindow.get(),
                            m_backends.clipboardRequests.get()};
    SelectedTextReader m_reader{&m_clipboard, m_backends.selections.get(), m_backends.frontWindow.get(),
                                m_backends.keys.get()};
};

TEST_F(InsertionDesktopTest, PastesIntoAQtFieldAndGivesBackAnotherApplicationsClipboard) {
    ASSERT_TRUE(m_backends.clipboardRequests->isActive());
    auto previousOwner = std::make_unique<FixtureProcess>();
    ASSERT_TRUE(previousOwner->start(fixtureProgram(QStringLiteral("quorvel_test_textfield")),
                                     {QStringLiteral("--clipboard-html"), QStringLiteral("previous ✓")}));
    ASSERT_TRUE(previousOwner->waitForLine("READY"));
    auto field = startField();

    const InsertionToken token = insert(kDictated);
    EXPECT_EQ(token.text, kDictated);
    EXPECT_EQ(field->waitForLine("TEXT"), kDictated.toUtf8().toBase64());

    // The previous contents, every format of them, as other applications now see them.
    const auto contents = clipboardSeenFromOutside();
    EXPECT_EQ(formatData(contents, QStringLiteral("UTF8_STRING")), QStringLiteral("previous ✓").toUtf8());
    EXPECT_EQ(QString::fromUtf8(formatData(contents, QStringLiteral("text/html"))),
              QStringLiteral("<b>previous ✓</b>"));
    EXPECT_TRUE(
        formatData(contents, QString::fromLatin1(ClipboardManager::passwordManagerHintFormat)).isEmpty());
}

// A browser stamps each of its requests for one paste with the moment it makes it: the later
// ones are still that paste's, not the user's own.
TEST_F(InsertionDesktopTest, PastesIntoATargetThatStampsEachRequestAnew) {
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    auto field = startField({QStringLiteral("--paste-each-format-anew")});
    m_inserter.setPossiblePasteCount([] { return quint64(0); }); // the user does nothing meanwhile

    insert(kDictated);
    EXPECT_EQ(field->waitForLine("KEY"), QByteArray("Ctrl+V"));
    EXPECT_EQ(field->waitForLine("TEXT"), kDictated.toUtf8().toBase64());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

TEST_F(InsertionDesktopTest, OurTextTellsClipboardHistoriesNotToKeepIt) {
    m_clipboard.setText(kDictated);
    const auto contents = clipboardSeenFromOutside();
    EXPECT_EQ(formatData(contents, QStringLiteral("UTF8_STRING")), kDictated.toUtf8());
    EXPECT_EQ(formatData(contents, QString::fromLatin1(ClipboardManager::passwordManagerHintFormat)),
              QByteArray("secret"));
}

TEST_F(InsertionDesktopTest, PastesIntoAGtkEntryWhileTheUserStillHoldsAlt) {
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    auto zenity = startInFront(QStringLiteral("zenity"),
                               {QStringLiteral("--entry"), QStringLiteral("--title=Quorvel paste target")});

    ASSERT_TRUE(typeOnPhysicalKeyboard(XK_Alt_L, true)); // a push-to-talk key not yet released
    insert(kDictated);
    ASSERT_TRUE(typeOnPhysicalKeyboard(XK_Alt_L, false));
    ASSERT_TRUE(typeOnPhysicalKeyboard(XK_Return, true));
    ASSERT_TRUE(typeOnPhysicalKeyboard(XK_Return, false));
    EXPECT_EQ(QString::fromUtf8(zenity->waitForExit()).trimmed(), kDictated);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));
}

// Each terminal runs a shell that reads one line and writes it to a file: what a paste typed there.
class TerminalInsertionTest : public InsertionDesktopTest,
                              public ::testing::WithParamInterface<const char*> {};

TEST_P(TerminalInsertionTest, PastesIntoTheTerminalAndGivesBackClipboardAndPrimary) {
    const QString program = QString::fromLatin1(GetParam());
    if (QStandardPaths::findExecutable(program).isEmpty())
        GTEST_SKIP() << program.toStdString() << " is not installed (scripts/install-deps --tests)";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString output = folder.filePath(QStringLiteral("line"));
    const QString script = folder.filePath(QStringLiteral("read-line.sh"));
    {
        QFile file(script);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            "#!/bin/sh\nIFS= read -r line\nprintf '%s' \"$line\" > \"$1.part\" && mv \"$1.part\" \"$1\"\n");
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    QStringList arguments;
    if (program == QLatin1String("xterm"))
        arguments = {QStringLiteral("-u8"), QStringLiteral("-e"), script, output};
    else
        arguments = {QStringLiteral("--no-remote"), QStringLiteral("-e"), script + QLatin1Char(' ') + output};

    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("kept clipboard"), QClipboard::Clipboard);
    clipboard->setText(QStringLiteral("kept selection"), QClipboard::Selection);
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    auto terminal = std::make_unique<FixtureProcess>();
    ASSERT_TRUE(terminal->start(program, arguments, environment));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return activeWindowProcess() == terminal->pid() && inputFocusProcess() == terminal->pid(); },
        10000));

    insert(kDictated);
    ASSERT_TRUE(typeOnPhysicalKeyboard(XK_Return, true));
    ASSERT_TRUE(typeOnPhysicalKeyboard(XK_Return, false));
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(output); }, 10000));
    QFile line(output);
    ASSERT_TRUE(line.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(line.readAll()), kDictated);
    EXPECT_EQ(clipboard->text(QClipboard::Clipboard), QStringLiteral("kept clipboard"));
    EXPECT_EQ(clipboard->text(QClipboard::Selection), QStringLiteral("kept selection"));
}

// xterm pastes PRIMARY on Shift+Insert; lxterminal (VTE) the clipboard on Ctrl+Shift+V.
INSTANTIATE_TEST_SUITE_P(Terminals, TerminalInsertionTest, ::testing::Values("xterm", "lxterminal"));

TEST_F(InsertionDesktopTest, ReadsTheSelectionOfTheFrontApplication) {
    QGuiApplication::clipboard()->setText(QStringLiteral("kept"));
    auto field =
        startField({QStringLiteral("--text"), QStringLiteral("rewrite me ✓"), QStringLiteral("--select")});
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return QCoro::waitFor(m_reader.readViaAccessibility()) == QStringLiteral("rewrite me ✓"); },
        5000));

    // Copy: the front application copies its selection, and our clipboard comes back after.
    EXPECT_EQ(QCoro::waitFor(m_reader.readViaClipboard()), QStringLiteral("rewrite me ✓"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));

    // Another application in front: the selection left in the first one is not its selection.
    auto other = startField();
    EXPECT_EQ(QCoro::waitFor(m_reader.readViaAccessibility()), std::nullopt);
    const quint64 changes = ClipboardManager::changeCount();
    EXPECT_EQ(QCoro::waitFor(m_reader.readViaClipboard()), std::nullopt); // nothing selected, nothing copied
    EXPECT_EQ(ClipboardManager::changeCount(), changes);
}

// An application that is slow to give its selection (stopped here until our event loop wakes it)
// is asked off the main thread: the loop goes on meanwhile, and the late answer still counts.
TEST_F(InsertionDesktopTest, ASlowSelectionOwnerNeverHoldsTheMainThread) {
    auto field =
        startField({QStringLiteral("--text"), QStringLiteral("slow to answer"), QStringLiteral("--select")});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return QCoro::waitFor(m_reader.readViaAccessibility()) == QStringLiteral("slow to answer"); },
        5000));
    SelectedTextReader::Options options;
    options.primaryReadTimeout = 10s; // a bound only: the read ends once the application answers
    SelectedTextReader reader{&m_clipboard,
                              m_backends.selections.get(),
                              m_backends.frontWindow.get(),
                              m_backends.keys.get(),
                              &Clock::system(),
                              options};
    ASSERT_EQ(::kill(pid_t(field->pid()), SIGSTOP), 0);

    std::optional<std::optional<QString>> read;
    bool loopRanDuringRead = false;
    QTimer::singleShot(0, [&] {
        loopRanDuringRead = !read.has_value();
        ::kill(pid_t(field->pid()), SIGCONT);
    });
    [](SelectedTextReader* reader, std::optional<std::optional<QString>>* read) -> QCoro::Task<> {
        *read = co_await reader->readViaAccessibility();
    }(&reader, &read);
    ASSERT_TRUE(QTest::qWaitFor([&] { return read.has_value(); }, 30000));
    EXPECT_TRUE(loopRanDuringRead);
    EXPECT_EQ(*read, QStringLiteral("slow to answer"));
}

} // namespace
