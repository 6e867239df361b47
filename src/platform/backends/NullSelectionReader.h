#pragma once

#include "platform/x11/SelectionReader.h"

namespace quorvel {

/// The selection reader of a session without X selections: nobody ever owns one.
class NullSelectionReader final : public SelectionReader {
public:
    std::optional<qint64> ownerProcessId(Selection selection) override;
    Contents readAll(Selection selection, const ReadBounds& bounds) override;
    std::optional<QString> readText(Selection selection, std::chrono::milliseconds timeout) override;
};

} // namespace quorvel
