/*
 * Every query finds no owner: no process id, empty contents and no text, whatever the bounds or
 * timeout.
 */
#include "platform/backends/NullSelectionReader.h"

namespace quorvel {

std::optional<qint64> NullSelectionReader::ownerProcessId(Selection) {
    return std::nullopt;
}

SelectionReader::Contents NullSelectionReader::readAll(Selection, const ReadBounds&) {
    return {};
}

std::optional<QString> NullSelectionReader::readText(Selection, std::chrono::milliseconds) {
    return std::nullopt;
}

} // namespace quorvel
