#pragma once

#include <QRect>
#include <QString>

#include <optional>

namespace quorvel {

/// The top-level window the user works in, as the window system describes it.
struct FrontWindowInfo {
    quint64 windowId = 0;
    qint64 processId = 0;  ///< 0 when the window's process is unknown
    QString classInstance; ///< WM_CLASS instance name ("gedit")
    QString className;     ///< WM_CLASS class name ("Gedit")
    QString applicationId; ///< the toolkit's application id (`_GTK_APPLICATION_ID`), often empty
    QString title;
    /// The window's area on the screen in device pixels (without the window manager's frame);
    /// nothing when it could not be read.
    std::optional<QRect> geometry;
};

/// Reads which window is in front. Synchronous and bounded by one round trip to the display
/// server. One instance is used from one thread only (the main thread in the application).
class FrontWindowReader {
public:
    virtual ~FrontWindowReader() = default;
    /// Nothing when no window is in front (or there is no window system to ask).
    virtual std::optional<FrontWindowInfo> frontWindow() = 0;
    /// Asks the program of the top-level window `windowId` to answer once it has handled every
    /// event the window system sent it before. False when it was not asked (its window does not
    /// say it answers such questions, or there is no window system to ask); `pingAnswered` then
    /// stays false.
    virtual bool ping(quint64 windowId) {
        (void)windowId;
        return false;
    }
    /// Whether the program last asked by `ping` has answered. One look, no wait.
    virtual bool pingAnswered() { return false; }
    /// Stops waiting for the answer of the last `ping`; an answer that comes later is dropped.
    virtual void endPing() {}
};

} // namespace quorvel
