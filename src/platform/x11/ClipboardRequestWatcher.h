#pragma once

#include <QObject>

namespace quorvel {

/// Tells when another process fetches the contents of the clipboard, or of the PRIMARY selection,
/// that this process owns (terminals that paste with Shift+Insert read PRIMARY).
///
/// A paste in another application fetches the text from us after the paste chord, at a moment
/// only that application decides; whoever restores the clipboard afterwards waits for this.
/// Requests that only ask which formats exist are not reported. Main thread.
class ClipboardRequestWatcher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~ClipboardRequestWatcher() override = default;

    /// False when requests cannot be observed here (another window system); callers then wait
    /// for their bound instead.
    virtual bool isActive() const = 0;

Q_SIGNALS:
    /// Emitted after the request has been answered (queued behind it). `requestorProcessId` is 0
    /// when the requesting process is unknown.
    void dataRequested(qint64 requestorProcessId);
};

} // namespace quorvel
