#pragma once

#include "platform/x11/ClipboardRequestWatcher.h"

namespace quorvel {

/// The request watcher of a session where fetches of our clipboard cannot be seen: inactive, so
/// whoever restores the clipboard waits for its bound.
class NullClipboardRequestWatcher final : public ClipboardRequestWatcher {
    Q_OBJECT
public:
    using ClipboardRequestWatcher::ClipboardRequestWatcher;
    bool isActive() const override;
};

} // namespace quorvel
