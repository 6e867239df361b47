#include "platform/x11/X11ClipboardKeeper.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <list>
#include <unistd.h>

namespace quorvel {

namespace {

constexpr std::string_view magic = "QVKEEP1\n";

// A requestor may close its window before the answer reaches it; Xlib's default handler would
// then end the keeper, and the user's clipboard with it.
int ignoreProtocolError(Display*, XErrorEvent*) {
    return 0;
}

bool readAll(int fd, std::string& into) {
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0)
            return true;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        into.append(buffer, std::size_t(n));
    }
}

// Reads "<decimal>\n<that many bytes>" at `at`.
bool readField(const std::string& stream, std::size_t& at, std::string& field) {
    const std::size_t end = stream.find('\n', at);
    if (end == std::string::npos || end == at)
        return false;
    std::size_t length = 0;
    const auto [stop, error] = std::from_chars(stream.data() + at, stream.data() + end, length);
    if (error != std::errc() || stop != stream.data() + end || length > stream.size() - end - 1)
        return false;
    field.assign(stream, end + 1, length);
    at = end + 1 + length;
    return true;
}

/// A transfer in pieces (INCR) to one requestor's property, driven by its deleting the property.
struct Transfer {
    Window requestor;
    Atom property;
    Atom type;
    const std::string* data;
    std::size_t offset = 0;
};

class Server {
public:
    Server(Display* display, const std::vector<X11ClipboardKeeper::Target>& targets)
        : m_display(display)
        , m_targets(targets) {
        m_clipboard = XInternAtom(display, "CLIPBOARD", False);
        m_targetsAtom = XInternAtom(display, "TARGETS", False);
        m_timestampAtom = XInternAtom(display, "TIMESTAMP", False);
        m_incr = XInternAtom(display, "INCR", False);
        for (const X11ClipboardKeeper::Target& target : targets)
            m_atoms.push_back(XInternAtom(display, target.name.c_str(), False));
        // Pieces well below the largest request the server takes.
        const long maxRequest =
            XExtendedMaxRequestSize(display) ? XExtendedMaxRequestSize(display) : XMaxRequestSize(display);
        m_chunk = std::size_t(std::clamp<long>(maxRequest * 4 - 1024, 4096, 1 << 20));
        m_window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display, m_window, PropertyChangeMask);
    }

    bool takeSelection() {
        // A real timestamp for the ownership (ICCCM): the server's time of a property change.
        XChangeProperty(m_display, m_window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>("quorvel-clipboard-keeper"), 24);
        XEvent event;
        XWindowEvent(m_display, m_window, PropertyChangeMask, &event);
        m_time = event.xproperty.time;
        XSetSelectionOwner(m_display, m_clipboard, m_window, m_time);
        return XGetSelectionOwner(m_display, m_clipboard) == m_window;
    }

    void run() {
        while (true) {
            XEvent event;
            XNextEvent(m_display, &event);
            switch (event.type) {
            case SelectionRequest:
                answer(event.xselectionrequest);
                break;
            case SelectionClear:
                if (event.xselectionclear.selection == m_clipboard)
                    return;
                break;
            case PropertyNotify:
                if (event.xproperty.state == PropertyDelete)
                    continueTransfer(event.xproperty.window, event.xproperty.atom);
                break;
            default:
                break;
            }
        }
    }

private:
    void answer(const XSelectionRequestEvent& request) {
        XSelectionEvent notify{};
        notify.type = SelectionNotify;
        notify.display = request.display;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.time = request.time;
        // Old clients name no property: the target is used instead.
        const Atom property = request.property != None ? request.property : request.target;
        notify.property = provide(request, property) ? property : None;
        XSendEvent(m_display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&notify));
        XFlush(m_display);
    }

    bool provide(const XSelectionRequestEvent& request, Atom property) {
        if (request.selection != m_clipboard || request.owner != m_window)
            return false;
        if (request.time != CurrentTime && request.time < m_time)
            return false;
        if (request.target == m_targetsAtom) {
            std::vector<Atom> offered{m_targetsAtom, m_timestampAtom};
            offered.insert(offered.end(), m_atoms.begin(), m_atoms.end());
            XChangeProperty(m_display, request.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered.data()), int(offered.size()));
            return true;
        }
        if (request.target == m_timestampAtom) {
            const long time = long(m_time);
            XChangeProperty(m_display, request.requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&time), 1);
            return true;
        }
        const auto found = std::find(m_atoms.begin(), m_atoms.end(), request.target);
        if (found == m_atoms.end())
            return false;
        const std::string& data = m_targets[std::size_t(found - m_atoms.begin())].data;
        if (data.size() <= m_chunk) {
            XChangeProperty(m_display, request.requestor, property, request.target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
            return true;
        }
        // Larger than one request: announce the size, then send a piece each time the requestor
        // deletes the property.
        XSelectInput(m_display, request.requestor, PropertyChangeMask);
        const long size = long(data.size());
        XChangeProperty(m_display, request.requestor, property, m_incr, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        m_transfers.push_back(Transfer{request.requestor, property, request.target, &data});
        return true;
    }

    void continueTransfer(Window window, Atom property) {
        for (auto it = m_transfers.begin(); it != m_transfers.end(); ++it) {
            if (it->requestor != window || it->property != property)
                continue;
            const std::size_t length = std::min(m_chunk, it->data->size() - it->offset);
            XChangeProperty(m_display, window, property, it->type, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(it->data->data() + it->offset),
                            int(length));
            it->offset += length;
            // The last piece is empty: it tells the requestor the transfer is complete.
            if (length == 0) {
                XSelectInput(m_display, window, NoEventMask);
                m_transfers.erase(it);
            }
            XFlush(m_display);
            return;
        }
    }

    Display* m_display;
    const std::vector<X11ClipboardKeeper::Target>& m_targets;
    std::vector<Atom> m_atoms;
    Atom m_clipboard;
    Atom m_targetsAtom;
    Atom m_timestampAtom;
    Atom m_incr;
    std::size_t m_chunk;
    Window m_window;
    Time m_time = CurrentTime;
    std::list<Transfer> m_transfers;
};

} // namespace

std::string X11ClipboardKeeper::encodeHandOver(const std::vector<Target>& targets) {
    std::string stream(magic);
    for (const Target& target : targets) {
        for (const std::string* field : {&target.name, &target.data}) {
            stream += std::to_string(field->size());
            stream += '\n';
            stream += *field;
        }
    }
    return stream;
}

bool X11ClipboardKeeper::readHandOver(int fd, std::vector<Target>& targets) {
    std::string stream;
    if (!readAll(fd, stream) || stream.compare(0, magic.size(), magic) != 0)
        return false;
    std::size_t at = magic.size();
    while (at < stream.size()) {
        Target target;
        if (!readField(stream, at, target.name) || target.name.empty() || !readField(stream, at, target.data))
            return false;
        targets.push_back(std::move(target));
    }
    return !targets.empty();
}

int X11ClipboardKeeper::serve(const std::vector<Target>& targets, int readyFd) {
    XSetErrorHandler(ignoreProtocolError);
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    Server server(display, targets);
    if (!server.takeSelection()) {
        XCloseDisplay(display);
        return 1;
    }
    if (readyFd >= 0) {
        const char ready = '1';
        while (::write(readyFd, &ready, 1) < 0 && errno == EINTR) {
        }
        ::close(readyFd);
    }
    server.run();
    XCloseDisplay(display);
    return 0;
}

} // namespace quorvel
