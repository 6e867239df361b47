#pragma once

#include "platform/x11/SelectionReader.h"

namespace quorvel {

/// SelectionReader over Xlib: ConvertSelection into a hidden window of a private connection, with
/// INCR transfers for large contents. The owner's pid comes from the X-Resource extension, since
/// toolkits own selections through hidden windows that carry no `_NET_WM_PID`. Who took a
/// selection when comes from XFixes owner-change events.
class X11SelectionReader final : public SelectionReader {
public:
    std::optional<qint64> ownerProcessId(Selection selection) override;
    quint64 ownerWindow(Selection selection) override;
    Contents readAll(Selection selection, const ReadBounds& bounds) override;
    std::optional<QString> readText(Selection selection, std::chrono::milliseconds timeout) override;
    std::unique_ptr<OwnerWatch> watchOwner(Selection selection) override;
};

} // namespace quorvel
