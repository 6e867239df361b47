// The clipboard keeper as the application hands its clipboard over at quit: the
// real keeper program on the session's display, read back with xclip as another
// application reads it.
#include "DesktopFixtures.h"

#include "platform/x11/ClipboardHandOver.h"
#include "platform/x11/X11ClipboardKeeperLauncher.h"
#include "platform/x11/X11SelectionReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTest>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <unistd.h>

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;
using Formats = QList<QPair<QString, QByteArray>>;

/// A client of the display with plain Xlib: it owns the clipboard for this
/// process, as the application's window does before a hand-over, and asks for
/// it as xclip never does (several transfers in pieces to one window at once,
/// MULTIPLE).
class Requestor {
public:
    Requestor()
        : m_display(XOpenDisplay(nullptr)) {
        m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(m_display, m_window, PropertyChangeMask);
        m_incr = atom("INCR");
    }
    ~Requestor() { XCloseDisplay(m_display); }

    Atom atom(const char* name) { return XInternAtom(m_display, name, False); }
    Window window() const { return m_window; }
    Display* display() const { return m_display; }

    /// Takes the clipboard with a timestamp of now; the window that owns it.
    Window takeClipboard() {
        XChangeProperty(m_display, m_window, atom("QV_NOW"), XA_STRING, 8, PropModeReplace, nullptr, 0);
        XEvent event;
        if (!next(event, [this](const XEvent& e) {
                return e.type == PropertyNotify && e.xproperty.window == m_window;
            }))
            return None;
        XSetSelectionOwner(m_display, atom("CLIPBOARD"), m_window, event.xproperty.time);
        return XGetSelectionOwner(m_display, atom("CLIPBOARD"));
    }

    void request(Atom target, Atom property) {
        XConvertSelection(m_display, atom("CLIPBOARD"), target, property, m_window, CurrentTime);
        XFlush(m_display);
    }

    /// The property of the next answer to `target` (None when refused); nothing
    /// without an answer.
    std::optional<Atom> answer(Atom target) {
        XEvent event;
        if (!next(event, [target](const XEvent& e) {
                return e.type == SelectionNotify && e.xselection.target == target;
            }))
            return std::nullopt;
        return event.xselection.property;
    }

    /// Starts reading the transfer in pieces announced in `property` and gives up
    /// after `pieces` pieces, leaving the last one unread; whether they came.
    bool abandonAfter(Atom property, int pieces) {
        dropStaleNews();
        QByteArray data;
        if (take(property, data) != m_incr)
            return false;
        for (int i = 0; i < pieces; ++i) {
            XEvent event;
            if (!next(event, [property](const XEvent& e) {
                    return e.type == PropertyNotify && e.xproperty.atom == property &&
                           e.xproperty.state == PropertyNewValue;
                }))
                return false;
            if (i + 1 < pieces)
                take(property, data);
        }
        return true;
    }

    /// The data in `property`, read in pieces when it announces INCR; nothing
    /// when a piece does not come.
    std::optional<QByteArray> read(Atom property) {
        dropStaleNews();
        QByteArray data;
        Atom type = take(property, data);
        if (type != m_incr)
            return data;
        data.clear();
        while (true) {
            XEvent event;
            if (!next(event, [property](const XEvent& e) {
                    return e.type == PropertyNotify && e.xproperty.atom == property &&
                           e.xproperty.state == PropertyNewValue;
                }))
                return std::nullopt;
            QByteArray piece;
            take(property, piece);
            if (piece.isEmpty())
                return data;
            data += piece;
        }
    }

    /// The atoms in `property` (format 32).
    std::vector<Atom> atoms(Atom property) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* value = nullptr;
        XGetWindowProperty(m_display, m_window, property, 0, 1 << 20, False, AnyPropertyType, &type, &format,
                           &count, &after, &value);
        std::vector<Atom> atoms;
        if (value && format == 32)
            atoms.assign(reinterpret_cast<unsigned long*>(value),
                         reinterpret_cast<unsigned long*>(value) + count);
        if (value)
            XFree(value);
        return atoms;
    }

private:
    // Drops the news of the answer itself, which is not that of a piece.
    void dropStaleNews() {
        XSync(m_display, False);
        XEvent stale;
        while (XCheckWindowEvent(m_display, m_window, PropertyChangeMask, &stale)) {
        }
    }

    // Reads and deletes `property`; its type.
    Atom take(Atom property, QByteArray& into) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* value = nullptr;
        XGetWindowProperty(m_display, m_window, property, 0, 0x1fffffff, True, AnyPropertyType, &type,
                           &format, &count, &after, &value);
        if (value) {
            into = QByteArray(reinterpret_cast<const char*>(value), qsizetype(count * (format / 8)));
            XFree(value);
        }
        XFlush(m_display);
        return type;
    }

    // Waits up to 10 s (a loaded machine) for an event `matches`, leaving others queued.
    template <typename Match> bool next(XEvent& event, Match matches) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < deadline) {
            auto predicate = [](Display*, XEvent* e, XPointer match) -> Bool {
                return (*reinterpret_cast<Match*>(match))(*e) ? True : False;
            };
            if (XCheckIfEvent(m_display, &event, predicate, reinterpret_cast<XPointer>(&matches)))
                return true;
            pollfd ready{ConnectionNumber(m_display), POLLIN, 0};
            ::poll(&ready, 1, 20);
        }
        return false;
    }

    Display* m_display;
    Window m_window;
    Atom m_incr;
};

class ClipboardKeeperTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs the desktop session (scripts/desktop-session)";
        if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty())
            GTEST_SKIP() << "needs xclip";
        ASSERT_FALSE(m_launcher.managerRuns());
    }

    void TearDown() override {
        // A keeper serves until another program takes the clipboard.
        if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
            EXPECT_TRUE(copyWithXclip("next", QStringLiteral("UTF8_STRING")));
        }
    }

    /// This process owns the clipboard, as the application does after a restore
    /// (what a hand-over serves is what it is handed).
    void own() { ASSERT_EQ(m_client.takeClipboard(), m_client.window()); }

    /// Owns the clipboard, hands `formats` over, and waits for the keeper to own
    /// it.
    void handOver(const Formats& formats) {
        ASSERT_NO_FATAL_FAILURE(own());
        ASSERT_TRUE(m_launcher.keep(formats));
        ASSERT_TRUE(QTest::qWaitFor(anotherProcessOwns, 30000));
    }

    /// Another process, not this one, owns the clipboard.
    static bool anotherProcessOwns() {
        const std::optional<qint64> owner =
            X11SelectionReader().ownerProcessId(SelectionReader::Selection::clipboard);
        return owner && *owner != QCoreApplication::applicationPid();
    }

    X11ClipboardKeeperLauncher m_launcher{QStringLiteral(QUORVEL_KEEPER_PROGRAM)};
    Requestor m_client;
};

TEST_F(ClipboardKeeperTest, ServesEachFormatUnderEveryNameByteForByte) {
    QByteArray text;
    while (text.size() < 6 << 20)
        text += QStringLiteral("Grüße, café — ").toUtf8().replace("—", "-");
    QByteArray png(300 << 10, '\0');
    for (qsizetype i = 0; i < png.size(); ++i)
        png[i] = char(i * 7919 % 251);
    const QByteArray html = QByteArrayLiteral("<b>bold</b>");
    ASSERT_NO_FATAL_FAILURE(handOver({{"text/plain", text}, {"image/png", png}, {"text/html", html}}));

    const std::pair<const char*, QByteArray> served[] = {
        {"UTF8_STRING", text}, {"text/plain;charset=utf-8", text},
        {"text/plain", text},  {"STRING", QString::fromUtf8(text).toLatin1()},
        {"image/png", png},    {"text/html", html},
    };
    for (const auto& [target, bytes] : served) {
        SCOPED_TRACE(target);
        EXPECT_TRUE(clipboardAs(QString::fromLatin1(target)) == bytes);
    }
}

TEST_F(ClipboardKeeperTest, AKeeperNoLongerAwaitedStillTakesAndKeepsTheClipboard) {
    // The program stopped waiting at once and closed its end of the ready pipe.
    X11ClipboardKeeperLauncher impatient(QStringLiteral(QUORVEL_KEEPER_PROGRAM), 0ms);
    const QByteArray text = QByteArrayLiteral("kept although nobody waited");
    ASSERT_NO_FATAL_FAILURE(own());
    impatient.keep({{"text/plain", text}});
    ASSERT_TRUE(QTest::qWaitFor(anotherProcessOwns, 30000));
    // Answered from the keeper's serving loop, which comes after its write to the closed pipe.
    EXPECT_EQ(clipboardAs(QStringLiteral("UTF8_STRING")), text);
    EXPECT_TRUE(anotherProcessOwns());
}

TEST_F(ClipboardKeeperTest, NeverTakesTheClipboardFromANewerCopy) {
    const QByteArray old = QByteArrayLiteral("what the program held");
    ASSERT_NO_FATAL_FAILURE(own());
    const Window ourWindow = m_client.window();
    // Copied in another program before the hand-over.
    ASSERT_TRUE(copyWithXclip("newer", QStringLiteral("UTF8_STRING")));
    EXPECT_FALSE(m_launcher.keep({{"text/plain", old}}));

    // A keeper already on its way when the copy came: it names the window that
    // owned the clipboard for us, which owns it no more.
    QTemporaryFile stream;
    ASSERT_TRUE(stream.open());
    const std::string header =
        ClipboardHandOver::encodeHeader(ourWindow, {{"UTF8_STRING", 0, std::size_t(old.size())}});
    stream.write(QByteArray::fromStdString(header) + old);
    stream.close();
    QProcess keeper;
    keeper.setStandardInputFile(stream.fileName());
    keeper.start(QStringLiteral(QUORVEL_KEEPER_PROGRAM), QStringList());
    ASSERT_TRUE(keeper.waitForFinished(5000));
    EXPECT_EQ(keeper.exitCode(), 1);
    EXPECT_EQ(clipboardAs(QStringLiteral("UTF8_STRING")), QByteArray("newer"));
}

/// Data of `size` bytes that differs from piece to piece.
QByteArray patterned(qsizetype size, int seed) {
    QByteArray data(size, '\0');
    for (qsizetype i = 0; i < size; ++i)
        data[i] = char((i * 31 + seed) % 251);
    return data;
}

TEST_F(ClipboardKeeperTest, ServesTwoTransfersInPiecesToOneWindowAtOnce) {
    const QByteArray text = patterned(3 << 20, 1).replace('\0', 'x');
    const QByteArray png = patterned(3 << 20, 2);
    ASSERT_NO_FATAL_FAILURE(handOver({{"text/plain", text}, {"image/png", png}}));

    Requestor requestor;
    const Atom first = requestor.atom("QV_FIRST");
    const Atom second = requestor.atom("QV_SECOND");
    requestor.request(requestor.atom("UTF8_STRING"), first);
    requestor.request(requestor.atom("image/png"), second);
    ASSERT_EQ(requestor.answer(requestor.atom("UTF8_STRING")), first);
    ASSERT_EQ(requestor.answer(requestor.atom("image/png")), second);
    // The first finishes before the second begins: the second must still get
    // every piece.
    const std::optional<QByteArray> firstData = requestor.read(first);
    const std::optional<QByteArray> secondData = requestor.read(second);
    ASSERT_TRUE(firstData && secondData);
    EXPECT_TRUE(*firstData == text);
    EXPECT_TRUE(*secondData == png);
}

TEST_F(ClipboardKeeperTest, ARequestAskedAgainReplacesTheTransferItGaveUpOn) {
    const QByteArray text = patterned(3 << 20, 4).replace('\0', 'y');
    ASSERT_NO_FATAL_FAILURE(handOver({{"text/plain", text}}));

    // An application that stopped reading a paste in pieces and pastes again
    // at once, from the same window into the same property.
    Requestor requestor;
    const Atom target = requestor.atom("UTF8_STRING");
    const Atom property = requestor.atom("QV_PASTE");
    requestor.request(target, property);
    ASSERT_EQ(requestor.answer(target), property);
    ASSERT_TRUE(requestor.abandonAfter(property, 2));
    requestor.request(target, property);
    ASSERT_EQ(requestor.answer(target), property);
    const std::optional<QByteArray> again = requestor.read(property);
    ASSERT_TRUE(again);
    EXPECT_TRUE(*again == text);
}

TEST_F(ClipboardKeeperTest, AnswersMultipleAsTheConventionsDescribe) {
    const QByteArray text = QByteArrayLiteral("one of several");
    const QByteArray png = patterned(2 << 20, 3);
    ASSERT_NO_FATAL_FAILURE(handOver({{"text/plain", text}, {"image/png", png}}));

    Requestor requestor;
    const Atom multiple = requestor.atom("MULTIPLE");
    const Atom pairsProperty = requestor.atom("QV_PAIRS");
    const std::vector<Atom> pairs{
        requestor.atom("UTF8_STRING"), requestor.atom("QV_TEXT"),   requestor.atom("application/x-nothing"),
        requestor.atom("QV_NOTHING"),  requestor.atom("image/png"), requestor.atom("QV_PNG")};
    XChangeProperty(requestor.display(), requestor.window(), pairsProperty, requestor.atom("ATOM_PAIR"), 32,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(pairs.data()), int(pairs.size()));
    requestor.request(multiple, pairsProperty);
    ASSERT_EQ(requestor.answer(multiple), pairsProperty);
    // The pair that could not be converted has its property replaced by None.
    std::vector<Atom> answered = pairs;
    answered[3] = None;
    EXPECT_EQ(requestor.atoms(pairsProperty), answered);
    EXPECT_TRUE(requestor.read(requestor.atom("QV_TEXT")) == text);
    EXPECT_TRUE(requestor.read(requestor.atom("QV_PNG")) == png);
}

/// Where the link `path` points, as the kernel names it ("pipe:[1234]",
/// "/dev/null").
QString linkTarget(const QString& path) {
    char target[4096];
    const ssize_t length = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
    return length > 0 ? QString::fromLocal8Bit(target, int(length)) : QString();
}

/// The running keeper started by this process (a child, not yet reaped), or 0.
pid_t runningKeeper() {
    const QString ours = QString::number(QCoreApplication::applicationPid());
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ..."
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (line.contains("(quorvel-clipboa") && fields.size() > 1 && fields[0] != "Z" &&
            fields[1] == ours.toLatin1())
            return pid_t(entry.toInt());
    }
    return 0;
}

TEST_F(ClipboardKeeperTest, TheKeeperHoldsNoneOfTheProgramsDescriptorsNorItsFolder) {
    // A descriptor of ours that a child would inherit, as a log pipe (`quorvel
    // 2>&1 | tee log`).
    int inherited[2];
    ASSERT_EQ(::pipe(inherited), 0);
    const QString inheritedPipe = linkTarget(QStringLiteral("/proc/self/fd/%1").arg(inherited[1]));
    const QByteArray text = QByteArrayLiteral("kept");
    ASSERT_NO_FATAL_FAILURE(own());
    ASSERT_TRUE(QDir::setCurrent(QDir::tempPath()));
    ASSERT_TRUE(m_launcher.keep({{"text/plain", text}}));
    ::close(inherited[0]);
    ::close(inherited[1]);

    const pid_t keeper = runningKeeper();
    ASSERT_NE(keeper, 0);
    const QString proc = QStringLiteral("/proc/%1/").arg(keeper);
    EXPECT_EQ(linkTarget(proc + QStringLiteral("cwd")), QStringLiteral("/"));
    EXPECT_EQ(linkTarget(proc + QStringLiteral("fd/2")), QStringLiteral("/dev/null"));
    for (const QString& fd : QDir(proc + QStringLiteral("fd")).entryList(QDir::Files | QDir::System)) {
        SCOPED_TRACE(fd.toStdString());
        const QString target = linkTarget(proc + QStringLiteral("fd/") + fd);
        EXPECT_NE(target, inheritedPipe);
        // Its contents, its ready pipe, standard error and its display connection:
        // nothing more.
        EXPECT_LE(fd.toInt(), 3) << target.toStdString();
    }
    EXPECT_EQ(clipboardAs(QStringLiteral("UTF8_STRING")), text);
}

} // namespace
} // namespace quorvel::test
