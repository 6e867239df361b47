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
#include <thread>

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
class TerminalInsertionTest : public InsertionDesktopTest, public ::testing::WithParamInterface<const char*> {
protected:
    // Starts `program` in front, reading one line; false when it does not come to the front.
    bool startTerminal(const QString& program) {
        if (!m_folder.isValid())
            return false;
        m_output = m_folder.filePath(QStringLiteral("line"));
        const QString script = m_folder.filePath(QStringLiteral("read-line.sh"));
        QFile file(script);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(
            "#!/bin/sh\nIFS= read -r line\nprintf '%s' \"$line\" > \"$1.part\" && mv \"$1.part\" \"$1\"\n");
        file.close();
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QStringList arguments;
        if (program == QLatin1String("xterm"))
            arguments = {QStringLiteral("-u8"), QStringLiteral("-e"), script, m_output};
        else
            arguments = {QStringLiteral("--no-remote"), QStringLiteral("-e"),
                         script + QLatin1Char(' ') + m_output};
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
        m_terminal = std::make_unique<FixtureProcess>();
        return m_terminal->start(program, arguments, environment) &&
               QTest::qWaitFor(
                   [&] {
                       return activeWindowProcess() == m_terminal->pid() &&
                              inputFocusProcess() == m_terminal->pid();
                   },
                   10000);
    }

    // Ends the line with Return; what the terminal's shell read (as std::string, which gtest prints).
    std::optional<std::string> typedLine() {
        if (!typeOnPhysicalKeyboard(XK_Return, true) || !typeOnPhysicalKeyboard(XK_Return, false) ||
            !QTest::qWaitFor([&] { return QFile::exists(m_output); }, 10000))
            return std::nullopt;
        QFile line(m_output);
        if (!line.open(QIODevice::ReadOnly))
            return std::nullopt;
        return line.readAll().toStdString();
    }

    QTemporaryDir m_folder;
    QString m_output;
    std::unique_ptr<FixtureProcess> m_terminal;
};

TEST_P(TerminalInsertionTest, PastesIntoTheTerminalAndGivesBackClipboardAndPrimary) {
    const QString program = QString::fromLatin1(GetParam());
    if (QStandardPaths::findExecutable(program).isEmpty())
        GTEST_SKIP() << program.toStdString() << " is not installed (scripts/install-deps --tests)";
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("kept clipboard"), QClipboard::Clipboard);
    clipboard->setText(QStringLiteral("kept selection"), QClipboard::Selection);
    ASSERT_TRUE(startTerminal(program));

    insert(kDictated);
    EXPECT_EQ(typedLine(), kDictated.toStdString());
    EXPECT_EQ(clipboard->text(QClipboard::Clipboard).toStdString(), "kept clipboard");
    EXPECT_EQ(clipboard->text(QClipboard::Selection).toStdString(), "kept selection");
}

// The program that held the user's selection quits just as the words take its place: the word of
// its quitting reaches us only after the words are on PRIMARY. Nobody took PRIMARY from the words,
// so the user's selection, read before, is what PRIMARY holds afterwards.
TEST_F(TerminalInsertionTest, APrimaryOwnerQuittingAsTheWordsGoThereGetsItsSelectionBack) {
    if (QStandardPaths::findExecutable(QStringLiteral("xterm")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
        GTEST_SKIP() << "needs xterm and xclip (scripts/install-deps --tests)";
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("kept clipboard"), QClipboard::Clipboard);
    FixtureProcess owner;
    ASSERT_TRUE(
        owner.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-i"),
                                              QStringLiteral("-selection"), QStringLiteral("primary")}));
    owner.process().write("kept selection");
    owner.process().closeWriteChannel();
    // Our event loop has heard of the new owner.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return !clipboard->ownsSelection() && clipboard->text(QClipboard::Selection) == "kept selection";
        },
        10000));
    ASSERT_TRUE(startTerminal(QStringLiteral("xterm")));

    // The words go on the clipboard just before PRIMARY: the owner goes then, and the server has
    // seen it go by the time the words take PRIMARY.
    bool quit = false;
    const QMetaObject::Connection quitting =
        QObject::connect(clipboard, &QClipboard::changed, [&](QClipboard::Mode mode) {
            if (quit || mode != QClipboard::Clipboard || clipboard->text() != kDictated)
                return;
            quit = true;
            ::kill(pid_t(owner.pid()), SIGKILL);
            X11SelectionReader selections;
            const auto deadline = std::chrono::steady_clock::now() + 10s;
            while (selections.ownerWindow(SelectionReader::Selection::primary) != 0 &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(5ms);
        });
    insert(kDictated);
    QObject::disconnect(quitting);
    ASSERT_TRUE(quit);

    EXPECT_EQ(typedLine(), kDictated.toStdString());
    EXPECT_EQ(clipboard->text(QClipboard::Clipboard).toStdString(), "kept clipboard");
    EXPECT_EQ(clipboard->text(QClipboard::Selection).toStdString(), "kept selection");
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
