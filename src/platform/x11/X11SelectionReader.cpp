#include "platform/x11/X11SelectionReader.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <limits>

#include "platform/x11/X11Support.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>

namespace quorvel {

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

enum class Outcome { data, refused, timedOut, tooLarge };

// What one read may still spend: every answer is awaited at most `answerTimeout`, and never past
// the deadline of the whole read.
struct Budget {
    SteadyTime deadline;
    std::chrono::milliseconds answerTimeout;
    qint64 bytesLeft;

    SteadyTime nextAnswerBy() const {
        return std::min(std::chrono::steady_clock::now() + answerTimeout, deadline);
    }
};

// One private connection with a hidden requestor window, for the length of one call.
class Requestor {
public:
    Requestor()
        : m_display(x11::openDisplay()) {
        if (!m_display)
            return;
        Display* display = m_display.get();
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        m_window = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, CopyFromParent,
                                 InputOnly, CopyFromParent, CWEventMask, &attributes);
        m_property = XInternAtom(display, "QUORVEL_SELECTION", False);
        m_incr = XInternAtom(display, "INCR", False);
    }
    ~Requestor() {
        if (m_display && m_window != None)
            XDestroyWindow(m_display.get(), m_window);
    }

    bool isOpen() const { return m_display && m_window != None; }
    Display* display() const { return m_display.get(); }

    Atom selectionAtom(SelectionReader::Selection selection) const {
        return selection == SelectionReader::Selection::primary ? XA_PRIMARY
                                                                : XInternAtom(display(), "CLIPBOARD", False);
    }

    // Asks the owner to convert `selection` to `target` and collects the answer, following the
    // INCR protocol for large contents, within `budget` (whose bytes it uses up).
    Outcome convert(Atom selection, Atom target, Budget& budget, QByteArray* bytes, Atom* type, int* format) {
        Display* display = m_display.get();
        XDeleteProperty(display, m_window, m_property);
        XConvertSelection(display, selection, target, m_property, m_window, CurrentTime);
        XFlush(display);
        XEvent event;
        for (;;) {
            if (!x11::waitForEvent(display, m_window, SelectionNotify, &event, budget.nextAnswerBy()))
                return Outcome::timedOut;
            if (event.xselection.selection == selection && event.xselection.target == target)
                break;
        }
        if (event.xselection.property == None)
            return Outcome::refused;
        if (!take(bytes, type, format))
            return Outcome::refused;
        if (*type != m_incr) {
            if (bytes->size() > budget.bytesLeft)
                return Outcome::tooLarge;
            budget.bytesLeft -= bytes->size();
            return Outcome::data;
        }

        // INCR: the property announced a lower bound of the size; every deletion of the property
        // asks for the next chunk, and an empty chunk ends the transfer. Each chunk that arrives
        // in time earns the owner another answer time-out.
        if (bytes->size() >= 4 && *reinterpret_cast<const quint32*>(bytes->constData()) > budget.bytesLeft)
            return Outcome::tooLarge;
        bytes->clear();
        *type = None;
        for (;;) {
            for (;;) {
                if (!x11::waitForEvent(display, m_window, PropertyNotify, &event, budget.nextAnswerBy()))
                    return Outcome::timedOut;
                if (event.xproperty.atom == m_property && event.xproperty.state == PropertyNewValue)
                    break;
            }
            QByteArray chunk;
            Atom chunkType = None;
            int chunkFormat = 0;
            if (!take(&chunk, &chunkType, &chunkFormat))
                return Outcome::refused;
            // A notification left over from an earlier step finds no property: keep waiting.
            if (chunkType == None)
                continue;
            if (chunk.isEmpty())
                return Outcome::data;
            if (chunk.size() > budget.bytesLeft)
                return Outcome::tooLarge;
            budget.bytesLeft -= chunk.size();
            bytes->append(chunk);
            *type = chunkType;
            *format = chunkFormat;
        }
    }

private:
    // Reads and deletes the property; 32-bit items come back as longs from Xlib and are kept as
    // 32-bit values, so the bytes are what the owner sent.
    bool take(QByteArray* bytes, Atom* type, int* format) {
        Display* display = m_display.get();
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, m_window, m_property, 0, 0x1fffffff, True, AnyPropertyType, type,
                               format, &items, &after, &data) != Success)
            return false;
        bytes->clear();
        if (data) {
            if (*format == 8) {
                bytes->append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(items));
            } else if (*format == 16) {
                const auto* values = reinterpret_cast<const short*>(data);
                for (unsigned long i = 0; i < items; ++i) {
                    const quint16 v = static_cast<quint16>(values[i]);
                    bytes->append(reinterpret_cast<const char*>(&v), 2);
                }
            } else if (*format == 32) {
                const auto* values = reinterpret_cast<const long*>(data);
                for (unsigned long i = 0; i < items; ++i) {
                    const quint32 v = static_cast<quint32>(values[i]);
                    bytes->append(reinterpret_cast<const char*>(&v), 4);
                }
            }
            XFree(data);
        }
        return true;
    }

    x11::DisplayPtr m_display;
    Window m_window = None;
    Atom m_property = None;
    Atom m_incr = None;
};

QString atomName(Display* display, Atom atom) {
    char* name = XGetAtomName(display, atom);
    if (!name)
        return {};
    const QString out = QString::fromLatin1(name);
    XFree(name);
    return out;
}

// The names under which owners offer plain text, best first; Qt gives them all back from one.
const QStringList& plainTextNames() {
    static const QStringList names = {
        QStringLiteral("UTF8_STRING"), QStringLiteral("text/plain;charset=utf-8"),
        QStringLiteral("text/plain"),  QStringLiteral("STRING"),
        QStringLiteral("TEXT"),        QStringLiteral("COMPOUND_TEXT")};
    return names;
}

// Where a format comes in the reading order: those a paste needs first, so a slow owner's extras
// are what a bound cuts off.
int readingRank(const QString& target) {
    static const QStringList first = {
        QStringLiteral("image/png"),
        QStringLiteral("UTF8_STRING"),
        QStringLiteral("text/plain;charset=utf-8"),
        QStringLiteral("text/plain"),
        QStringLiteral("STRING"),
        QStringLiteral("text/html"),
        QStringLiteral("text/uri-list"),
        QStringLiteral("x-kde-passwordManagerHint"),
    };
    const qsizetype rank = first.indexOf(target);
    return rank < 0 ? int(first.size()) : int(rank);
}

// Formats that give again what was read, in another encoding; reading them would cost the owner
// an encoding of the whole contents each (a large image takes seconds and hundreds of MB).
bool isReEncoding(const QString& target, bool haveText, bool haveImage) {
    // Qt's own alias of its image, and its names for X pixmaps: nothing a restore could offer.
    if (target == QLatin1String("application/x-qt-image") || target == QLatin1String("PIXMAP") ||
        target == QLatin1String("BITMAP"))
        return true;
    // Encodings the reader does not decode.
    if (target == QLatin1String("TEXT") || target == QLatin1String("COMPOUND_TEXT"))
        return true;
    if (haveText && plainTextNames().contains(target, Qt::CaseInsensitive))
        return true;
    return haveImage && target.startsWith(QLatin1String("image/"));
}

// A connection of its own that hears of every new owner of one selection, and tells the server's
// time through a property change on a window of its own (the time the notice carries).
class X11OwnerWatch final : public SelectionReader::OwnerWatch {
public:
    explicit X11OwnerWatch(SelectionReader::Selection selection)
        : m_display(x11::openDisplay()) {
        if (!m_display)
            return;
        Display* display = m_display.get();
        int errorBase = 0;
        if (!XFixesQueryExtension(display, &m_fixesEventBase, &errorBase))
            return;
        m_selection = selection == SelectionReader::Selection::primary
                          ? XA_PRIMARY
                          : XInternAtom(display, "CLIPBOARD", False);
        m_timeProperty = XInternAtom(display, "QUORVEL_SERVER_TIME", False);
        XSetWindowAttributes attributes{};
        attributes.event_mask = PropertyChangeMask;
        m_window = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, CopyFromParent,
                                 InputOnly, CopyFromParent, CWEventMask, &attributes);
        XFixesSelectSelectionInput(display, DefaultRootWindow(display), m_selection,
                                   XFixesSetSelectionOwnerNotifyMask |
                                       XFixesSelectionWindowDestroyNotifyMask |
                                       XFixesSelectionClientCloseNotifyMask);
        XSync(display, False);
    }
    ~X11OwnerWatch() override {
        if (m_display && m_window != None)
            XDestroyWindow(m_display.get(), m_window);
    }

    bool isOpen() const { return m_display && m_window != None; }

    std::optional<quint32> serverTime() override {
        Display* display = m_display.get();
        XChangeProperty(display, m_window, m_timeProperty, XA_INTEGER, 32, PropModeAppend, nullptr, 0);
        // The notice is queued before the reply to the sync.
        XSync(display, False);
        std::optional<quint32> time;
        drain(&time);
        return time;
    }

    bool takenSince(quint32 time) override {
        XSync(m_display.get(), False);
        drain(nullptr);
        // Server times wrap around; the difference tells which came first.
        return m_taken && qint32(*m_taken - time) >= 0;
    }

private:
    // Takes in every queued event: owner changes are noted, and `time` gets our time notice's.
    void drain(std::optional<quint32>* time) {
        Display* display = m_display.get();
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == m_fixesEventBase + XFixesSelectionNotify) {
                const auto& notice = reinterpret_cast<const XFixesSelectionNotifyEvent&>(event);
                // A new owner names the time it took the selection at; a gone owner leaves none.
                if (notice.subtype == XFixesSetSelectionOwnerNotify && notice.owner != None)
                    m_taken = quint32(notice.selection_timestamp);
                else
                    m_taken.reset();
            } else if (event.type == PropertyNotify && event.xproperty.window == m_window &&
                       event.xproperty.atom == m_timeProperty && time) {
                *time = quint32(event.xproperty.time);
            }
        }
    }

    x11::DisplayPtr m_display;
    int m_fixesEventBase = 0;
    Atom m_selection = None;
    Atom m_timeProperty = None;
    Window m_window = None;
    std::optional<quint32> m_taken; ///< the time the newest owner seen gave
};

} // namespace

std::unique_ptr<SelectionReader::OwnerWatch> X11SelectionReader::watchOwner(Selection selection) {
    auto watch = std::make_unique<X11OwnerWatch>(selection);
    if (!watch->isOpen())
        return nullptr;
    return watch;
}

std::optional<qint64> X11SelectionReader::ownerProcessId(Selection selection) {
    x11::DisplayPtr display = x11::openDisplay();
    if (!display)
        return std::nullopt;
    const Atom atom =
        selection == Selection::primary ? XA_PRIMARY : XInternAtom(display.get(), "CLIPBOARD", False);
    const Window owner = XGetSelectionOwner(display.get(), atom);
    if (owner == None)
        return std::nullopt;
    const qint64 pid = x11::clientProcessId(display.get(), owner);
    if (pid <= 0)
        return std::nullopt;
    return pid;
}

quint64 X11SelectionReader::ownerWindow(Selection selection) {
    x11::DisplayPtr display = x11::openDisplay();
    if (!display)
        return 0;
    const Atom atom =
        selection == Selection::primary ? XA_PRIMARY : XInternAtom(display.get(), "CLIPBOARD", False);
    return XGetSelectionOwner(display.get(), atom);
}

SelectionReader::Contents X11SelectionReader::readAll(Selection selection, const ReadBounds& bounds) {
    Contents contents;
    Budget budget{std::chrono::steady_clock::now() + bounds.totalTimeout, bounds.answerTimeout,
                  bounds.maxBytes};
    Requestor requestor;
    if (!requestor.isOpen())
        return contents;
    Display* display = requestor.display();
    const Atom selectionAtom = requestor.selectionAtom(selection);
    if (XGetSelectionOwner(display, selectionAtom) == None)
        return contents;
    contents.hasOwner = true;

    QByteArray bytes;
    Atom type = None;
    int format = 0;
    const Atom targetsAtom = XInternAtom(display, "TARGETS", False);
    const Outcome listed = requestor.convert(selectionAtom, targetsAtom, budget, &bytes, &type, &format);
    if (listed != Outcome::data || format != 32) {
        contents.complete = listed == Outcome::refused || listed == Outcome::data;
        return contents;
    }

    // The owner's formats by name, in its order, without those that describe the selection.
    static const QSet<QString> meta = {
        QStringLiteral("TARGETS"),         QStringLiteral("MULTIPLE"), QStringLiteral("TIMESTAMP"),
        QStringLiteral("SAVE_TARGETS"),    QStringLiteral("DELETE"),   QStringLiteral("INSERT_SELECTION"),
        QStringLiteral("INSERT_PROPERTY"), QStringLiteral("LENGTH"),   QStringLiteral("INCR"),
    };
    const auto* atoms = reinterpret_cast<const quint32*>(bytes.constData());
    const qsizetype count = bytes.size() / 4;
    std::vector<std::pair<QString, Atom>> offered;
    QSet<QString> seen;
    for (qsizetype i = 0; i < count; ++i) {
        const QString target = atomName(display, atoms[i]);
        if (target.isEmpty() || meta.contains(target) || seen.contains(target))
            continue;
        seen.insert(target);
        offered.emplace_back(target, atoms[i]);
    }
    std::stable_sort(offered.begin(), offered.end(), [](const auto& a, const auto& b) {
        return readingRank(a.first) < readingRank(b.first);
    });

    bool haveText = false;
    bool haveImage = false;
    for (const auto& [target, atom] : offered) {
        if (isReEncoding(target, haveText, haveImage))
            continue;
        QByteArray data;
        const Outcome outcome = requestor.convert(selectionAtom, atom, budget, &data, &type, &format);
        if (outcome == Outcome::timedOut || outcome == Outcome::tooLarge) {
            contents.complete = false;
            break;
        }
        if (outcome != Outcome::data || format != 8)
            continue;
        haveText = haveText || plainTextNames().contains(target, Qt::CaseInsensitive);
        haveImage = haveImage || target == QLatin1String("image/png");
        contents.formats.push_back(Format{target, data});
    }
    return contents;
}

std::optional<QString> X11SelectionReader::readText(Selection selection, std::chrono::milliseconds timeout) {
    Budget budget{std::chrono::steady_clock::now() + timeout, timeout, std::numeric_limits<qint64>::max()};
    Requestor requestor;
    if (!requestor.isOpen())
        return std::nullopt;
    Display* display = requestor.display();
    const Atom selectionAtom = requestor.selectionAtom(selection);
    if (XGetSelectionOwner(display, selectionAtom) == None)
        return std::nullopt;
    QByteArray data;
    Atom type = None;
    int format = 0;
    Outcome outcome = requestor.convert(selectionAtom, XInternAtom(display, "UTF8_STRING", False), budget,
                                        &data, &type, &format);
    if (outcome == Outcome::data && format == 8)
        return QString::fromUtf8(data);
    if (outcome == Outcome::timedOut)
        return std::nullopt;
    outcome = requestor.convert(selectionAtom, XA_STRING, budget, &data, &type, &format);
    if (outcome == Outcome::data && format == 8)
        return QString::fromLatin1(data);
    return std::nullopt;
}

} // namespace quorvel
