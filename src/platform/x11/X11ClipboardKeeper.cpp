#include "platform/x11/X11ClipboardKeeper.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <list>
#include <map>
#include <poll.h>
#include <unistd.h>

namespace quorvel {

namespace {

using Clock = std::chrono::steady_clock;

// A requestor may close its window before the answer reaches it; Xlib's default handler would
// then end the keeper, and the user's clipboard with it.
int ignoreProtocolError(Display*, XErrorEvent*) {
    return 0;
}

/// A transfer in pieces (INCR) to one property of one requestor, driven by its deleting the
/// property. Each transfer keeps its own state: a requestor may run several at once.
struct Transfer {
    Window requestor;
    Atom property;
    Atom type;
    std::string_view data;
    std::size_t offset = 0;
    Clock::time_point deadline;
};

class Server {
public:
    Server(Display* display, const ClipboardHandOver& handOver, X11ClipboardKeeper::Options options)
        : m_display(display)
        , m_handOver(handOver)
        , m_options(options) {
        m_clipboard = XInternAtom(display, "CLIPBOARD", False);
        m_targetsAtom = XInternAtom(display, "TARGETS", False);
        m_timestampAtom = XInternAtom(display, "TIMESTAMP", False);
        m_multipleAtom = XInternAtom(display, "MULTIPLE", False);
        m_atomPair = XInternAtom(display, "ATOM_PAIR", False);
        m_incr = XInternAtom(display, "INCR", False);
        for (const ClipboardHandOver::Target& target : handOver.targets)
            m_atoms.push_back(XInternAtom(display, target.name.c_str(), False));
        // Pieces well below the largest request the server takes.
        const long maxRequest =
            XExtendedMaxRequestSize(display) ? XExtendedMaxRequestSize(display) : XMaxRequestSize(display);
        m_chunk = std::size_t(std::clamp<long>(maxRequest * 4 - 1024, 4096, 1 << 20));
        m_window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(display, m_window, PropertyChangeMask);
    }

    /// Takes the clipboard only while the handing program's window still owns it. The check and
    /// the take happen under a server grab, so no other client can copy in between.
    bool takeSelection() {
        // A real timestamp for the ownership (ICCCM): the server's time of a property change.
        XChangeProperty(m_display, m_window, XA_WM_NAME, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>("quorvel-clipboard-keeper"), 24);
        XEvent event;
        XWindowEvent(m_display, m_window, PropertyChangeMask, &event);
        m_time = event.xproperty.time;
        XGrabServer(m_display);
        const Window owner = XGetSelectionOwner(m_display, m_clipboard);
        if (owner != None && owner == Window(m_handOver.owner))
            XSetSelectionOwner(m_display, m_clipboard, m_window, m_time);
        const bool taken = XGetSelectionOwner(m_display, m_clipboard) == m_window;
        XUngrabServer(m_display);
        XFlush(m_display);
        return taken;
    }

    void run() {
        const int connection = ConnectionNumber(m_display);
        while (true) {
            while (XPending(m_display) > 0) {
                XEvent event;
                XNextEvent(m_display, &event);
                if (!handle(event))
                    return;
            }
            dropExpiredTransfers();
            // XPending, not XFlush: Xlib reads the events waiting on the socket whenever it
            // flushes and keeps them in its queue, where poll() cannot see them, so a piece's
            // deletion read that way would wait for the next timeout, or for ever.
            if (XPending(m_display) > 0)
                continue;
            pollfd ready{connection, POLLIN, 0};
            if (::poll(&ready, 1, msUntilNextDeadline()) < 0 && errno != EINTR)
                return;
        }
    }

private:
    // False once the selection is lost.
    bool handle(const XEvent& event) {
        switch (event.type) {
        case SelectionRequest:
            answer(event.xselectionrequest);
            break;
        case SelectionClear:
            if (event.xselectionclear.selection == m_clipboard)
                return false;
            break;
        case PropertyNotify:
            if (event.xproperty.state == PropertyDelete)
                continueTransfer(event.xproperty.window, event.xproperty.atom);
            break;
        default:
            break;
        }
        return true;
    }

    void answer(const XSelectionRequestEvent& request) {
        XSelectionEvent notify{};
        notify.type = SelectionNotify;
        notify.display = request.display;
        notify.requestor = request.requestor;
        notify.selection = request.selection;
        notify.target = request.target;
        notify.time = request.time;
        notify.property = None;
        if (request.selection == m_clipboard && request.owner == m_window &&
            (request.time == CurrentTime || request.time >= m_time)) {
            if (request.target == m_multipleAtom) {
                // MULTIPLE names its property; old clients' "use the target" does not apply.
                if (request.property != None && provideMultiple(request.requestor, request.property))
                    notify.property = request.property;
            } else {
                // Old clients name no property: the target is used instead.
                const Atom property = request.property != None ? request.property : request.target;
                if (provide(request.requestor, request.target, property))
                    notify.property = property;
            }
        }
        XSendEvent(m_display, request.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&notify));
        XFlush(m_display);
    }

    /// ICCCM's MULTIPLE: the property holds (target, property) pairs; each is converted, and a
    /// pair that cannot be has its property replaced by None.
    bool provideMultiple(Window requestor, Atom property) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* value = nullptr;
        if (XGetWindowProperty(m_display, requestor, property, 0, 0x1000000, False, AnyPropertyType, &type,
                               &format, &count, &remaining, &value) != Success ||
            !value || format != 32 || count % 2 != 0) {
            if (value)
                XFree(value);
            return false;
        }
        // Format-32 properties come back as longs, whatever the size of an atom on the wire.
        std::vector<Atom> pairs(reinterpret_cast<const unsigned long*>(value),
                                reinterpret_cast<const unsigned long*>(value) + count);
        XFree(value);
        bool refusedAny = false;
        for (std::size_t i = 0; i < pairs.size(); i += 2) {
            const bool provided = pairs[i] != m_multipleAtom && pairs[i + 1] != None &&
                                  provide(requestor, pairs[i], pairs[i + 1]);
            if (!provided) {
                pairs[i + 1] = None;
                refusedAny = true;
            }
        }
        if (refusedAny)
            XChangeProperty(m_display, requestor, property, type == None ? m_atomPair : type, 32,
                            PropModeReplace, reinterpret_cast<const unsigned char*>(pairs.data()),
                            int(pairs.size()));
        return true;
    }

    bool provide(Window requestor, Atom target, Atom property) {
        if (target == m_targetsAtom) {
            std::vector<Atom> offered{m_targetsAtom, m_timestampAtom, m_multipleAtom};
            offered.insert(offered.end(), m_atoms.begin(), m_atoms.end());
            XChangeProperty(m_display, requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered.data()), int(offered.size()));
            return true;
        }
        if (target == m_timestampAtom) {
            const long time = long(m_time);
            XChangeProperty(m_display, requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&time), 1);
            return true;
        }
        const auto found = std::find(m_atoms.begin(), m_atoms.end(), target);
        if (found == m_atoms.end())
            return false;
        const std::string_view data = dataOf(std::size_t(found - m_atoms.begin()));
        if (data.size() <= m_chunk) {
            XChangeProperty(m_display, requestor, property, target, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(data.data()), int(data.size()));
            return true;
        }
        // Larger than one request: announce the size, then send a piece each time the requestor
        // deletes the property.
        XSelectInput(m_display, requestor, PropertyChangeMask);
        const long size = long(data.size());
        XChangeProperty(m_display, requestor, property, m_incr, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
        // A new request for the same property replaces a transfer the requestor gave up on, in
        // place: finishing it first would stop the property events of a window with no other
        // transfer, and with them the new transfer.
        auto transfer = std::find_if(m_transfers.begin(), m_transfers.end(), [&](const Transfer& other) {
            return other.requestor == requestor && other.property == property;
        });
        if (transfer == m_transfers.end())
            transfer = m_transfers.emplace(m_transfers.end());
        *transfer = Transfer{requestor, property, target, data, 0, Clock::now() + m_options.transferTimeout};
        return true;
    }

    // The bytes target `index` is served with; Latin-1 text is made when first asked for.
    std::string_view dataOf(std::size_t index) {
        const ClipboardHandOver::Target& target = m_handOver.targets[index];
        if (target.encoding != ClipboardHandOver::Encoding::latin1FromUtf8)
            return target.data;
        auto converted = m_converted.find(index);
        if (converted == m_converted.end())
            converted = m_converted.emplace(index, ClipboardHandOver::toLatin1(target.data)).first;
        return converted->second;
    }

    void continueTransfer(Window window, Atom property) {
        const auto it = std::find_if(m_transfers.begin(), m_transfers.end(), [&](const Transfer& transfer) {
            return transfer.requestor == window && transfer.property == property;
        });
        if (it == m_transfers.end())
            return;
        const std::size_t length = std::min(m_chunk, it->data.size() - it->offset);
        XChangeProperty(m_display, window, property, it->type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(it->data.data() + it->offset), int(length));
        it->offset += length;
        it->deadline = Clock::now() + m_options.transferTimeout;
        // The last piece is empty: it tells the requestor the transfer is complete.
        if (length == 0)
            finish(it);
        XFlush(m_display);
    }

    // Forgets a transfer; the requestor's window stops reporting to us once none of its
    // transfers is left.
    void finish(std::list<Transfer>::iterator transfer) {
        if (transfer == m_transfers.end())
            return;
        const Window requestor = transfer->requestor;
        m_transfers.erase(transfer);
        if (std::none_of(m_transfers.begin(), m_transfers.end(),
                         [&](const Transfer& other) { return other.requestor == requestor; }))
            XSelectInput(m_display, requestor, NoEventMask);
    }

    void dropExpiredTransfers() {
        const Clock::time_point now = Clock::now();
        for (auto it = m_transfers.begin(); it != m_transfers.end();) {
            const auto next = std::next(it);
            if (it->deadline <= now)
                finish(it);
            it = next;
        }
    }

    int msUntilNextDeadline() const {
        if (m_transfers.empty())
            return -1;
        Clock::time_point next = Clock::time_point::max();
        for (const Transfer& transfer : m_transfers)
            next = std::min(next, transfer.deadline);
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
        return int(std::clamp<long long>(wait, 0, 60000));
    }

    Display* m_display;
    const ClipboardHandOver& m_handOver;
    X11ClipboardKeeper::Options m_options;
    std::vector<Atom> m_atoms;
    std::map<std::size_t, std::string> m_converted;
    Atom m_clipboard;
    Atom m_targetsAtom;
    Atom m_timestampAtom;
    Atom m_multipleAtom;
    Atom m_atomPair;
    Atom m_incr;
    std::size_t m_chunk;
    Window m_window;
    Time m_time = CurrentTime;
    std::list<Transfer> m_transfers;
};

} // namespace

int X11ClipboardKeeper::serve(const ClipboardHandOver& handOver, int readyFd, Options options) {
    XSetErrorHandler(ignoreProtocolError);
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    Server server(display, handOver, options);
    if (!server.takeSelection()) {
        XCloseDisplay(display);
        return 1;
    }
    if (readyFd >= 0) {
        // Nobody may be reading any more (the program stopped waiting): the write then fails,
        // and the keeper serves all the same.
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
