#include "platform/x11/X11SelectionReader.h"

#include <QSet>

#include "platform/x11/X11Support.h"

#include <X11/Xatom.h>

namespace quorvel {

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

enum class Outcome { data, refused, timedOut };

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
    // INCR protocol for large contents, until `deadline`.
    Outcome convert(Atom selection, Atom target, SteadyTime deadline, QByteArray* bytes, Atom* type,
                    int* format) {
        Display* display = m_display.get();
        XDeleteProperty(display, m_window, m_property);
        XConvertSelection(display, selection, target, m_property, m_window, CurrentTime);
        XFlush(display);
        XEvent event;
        for (;;) {
            if (!x11::waitForEvent(display, m_window, SelectionNotify, &event, deadline))
                return Outcome::timedOut;
            if (event.xselection.selection == selection && event.xselection.target == target)
                break;
        }
        if (event.xselection.property == None)
            return Outcome::refused;
        if (!take(bytes, type, format))
            return Outcome::refused;
        if (*type != m_incr)
            return Outcome::data;

        // INCR: every deletion of the property asks for the next chunk; an empty chunk ends it.
        bytes->clear();
        *type = None;
        for (;;) {
            for (;;) {
                if (!x11::waitForEvent(display, m_window, PropertyNotify, &event, deadline))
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

} // namespace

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

SelectionReader::Contents X11SelectionReader::readAll(Selection selection, std::chrono::milliseconds budget) {
    Contents contents;
    const SteadyTime deadline = std::chrono::steady_clock::now() + budget;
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
    const Outcome listed = requestor.convert(selectionAtom, targetsAtom, deadline, &bytes, &type, &format);
    if (listed != Outcome::data || format != 32) {
        contents.complete = listed != Outcome::timedOut;
        return contents;
    }

    // Targets that describe the selection rather than hold its contents.
    static const QSet<QString> meta = {
        QStringLiteral("TARGETS"),         QStringLiteral("MULTIPLE"), QStringLiteral("TIMESTAMP"),
        QStringLiteral("SAVE_TARGETS"),    QStringLiteral("DELETE"),   QStringLiteral("INSERT_SELECTION"),
        QStringLiteral("INSERT_PROPERTY"), QStringLiteral("LENGTH"),   QStringLiteral("INCR"),
    };
    const auto* atoms = reinterpret_cast<const quint32*>(bytes.constData());
    const qsizetype count = bytes.size() / 4;
    QSet<QString> seen;
    for (qsizetype i = 0; i < count; ++i) {
        const QString target = atomName(display, atoms[i]);
        if (target.isEmpty() || meta.contains(target) || seen.contains(target))
            continue;
        seen.insert(target);
        QByteArray data;
        const Outcome outcome = requestor.convert(selectionAtom, atoms[i], deadline, &data, &type, &format);
        if (outcome == Outcome::timedOut) {
            contents.complete = false;
            break;
        }
        if (outcome == Outcome::data && format == 8)
            contents.formats.push_back(Format{target, data});
    }
    return contents;
}

std::optional<QString> X11SelectionReader::readText(Selection selection, std::chrono::milliseconds timeout) {
    const SteadyTime deadline = std::chrono::steady_clock::now() + timeout;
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
    Outcome outcome = requestor.convert(selectionAtom, XInternAtom(display, "UTF8_STRING", False), deadline,
                                        &data, &type, &format);
    if (outcome == Outcome::data && format == 8)
        return QString::fromUtf8(data);
    if (outcome == Outcome::timedOut)
        return std::nullopt;
    outcome = requestor.convert(selectionAtom, XA_STRING, deadline, &data, &type, &format);
    if (outcome == Outcome::data && format == 8)
        return QString::fromLatin1(data);
    return std::nullopt;
}

} // namespace quorvel
