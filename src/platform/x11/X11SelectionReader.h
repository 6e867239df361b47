#pragma once

#include "platform/x11/SelectionReader.h"

#include <memory>
#include <mutex>

namespace quorvel {

/// SelectionReader over Xlib: ConvertSelection into a hidden window of a private connection, with
/// INCR transfers for large contents. The owner's pid comes from the X-Resource extension, since
/// toolkits own selections through hidden windows that carry no `_NET_WM_PID`. Who took a
/// selection when comes from the XFixes owner-change events of one connection kept open for it.
class X11SelectionReader final : public SelectionReader {
public:
    X11SelectionReader();
    ~X11SelectionReader() override;

    std::optional<qint64> ownerProcessId(Selection selection) override;
    quint64 ownerWindow(Selection selection) override;
    Contents readAll(Selection selection, const ReadBounds& bounds) override;
    std::optional<QString> readText(Selection selection, std::chrono::milliseconds timeout) override;
    std::optional<quint32> serverTime() override;
    bool takenSince(Selection selection, quint32 time) override;

private:
    class OwnerWatch;
    std::mutex m_watchMutex;
    std::unique_ptr<OwnerWatch> m_watch; ///< opened by the first `serverTime`
};

} // namespace quorvel
