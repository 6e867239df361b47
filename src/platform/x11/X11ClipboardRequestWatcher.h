#pragma once

#include "platform/x11/ClipboardRequestWatcher.h"

#include <QAbstractNativeEventFilter>

#include <memory>

namespace quorvel {

/// ClipboardRequestWatcher for Qt's xcb platform: sees each SelectionRequest for CLIPBOARD in
/// the application's event stream before Qt answers it, and names the requesting client's process
/// through the X-Resource extension (on a display connection of its own). Inactive on other
/// platforms.
class X11ClipboardRequestWatcher final : public ClipboardRequestWatcher, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit X11ClipboardRequestWatcher(QObject* parent = nullptr);
    ~X11ClipboardRequestWatcher() override;

    bool isActive() const override;
    /// A ClientMessage sent on the watcher's own connection to a window of the application's
    /// connection: the server queues it behind every request it has sent the application before.
    quint64 sendMark() override;
    bool markReached(quint64 mark) const override;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace quorvel
