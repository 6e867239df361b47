#pragma once

#include <QObject>
#include <QString>

namespace quorvel {

/// Tells when another process fetches the contents of the clipboard, or of the PRIMARY selection,
/// that this process owns (terminals that paste with Shift+Insert read PRIMARY).
///
/// A paste in another application fetches the text from us after the paste chord, at a moment
/// only that application decides; whoever restores the clipboard afterwards waits for this. Every
/// request is reported with the target it asks for, those that only ask which formats exist
/// ("TARGETS") too, and with the time of the action that made it, so the waiter can tell the
/// fetches of one paste from a later paste. Main thread.
class ClipboardRequestWatcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ClipboardRequestWatcher() override = default;

    /// False when requests cannot be observed here (another window system); callers then wait
    /// for their bound instead.
    virtual bool isActive() const = 0;
    /// Sends a mark into this process's own event stream, behind every request the window system
    /// has sent it so far: once `markReached` says the mark came by, each of those requests has
    /// been reported. 0 when no mark can be sent.
    virtual quint64 sendMark() { return 0; }
    /// Whether the mark `sendMark` returned has come by. One look, no wait.
    virtual bool markReached(quint64 mark) const {
        (void)mark;
        return false;
    }

Q_SIGNALS:
    /// Emitted when a request arrives, before it is answered: a receiver that changes the
    /// clipboard now changes what this request gets. `requestorProcessId` is 0 when the requesting
    /// process is unknown; `target` is the X target's name ("UTF8_STRING", "TARGETS",
    /// "image/png"); `time` is the requestor's timestamp for it (the time of the key press that
    /// made it, as a rule), 0 when it gave none.
    void dataRequested(qint64 requestorProcessId, const QString& target, quint64 time);
};

} // namespace quorvel
