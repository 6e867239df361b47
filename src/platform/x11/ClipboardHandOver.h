#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

/// The contents a quitting program hands to the clipboard keeper, laid out so the keeper can map
/// them and serve every target straight from the mapping: each piece of data is there once, and a
/// target names the bytes it is served with (several targets may name the same bytes).
///
///     std::string header = ClipboardHandOver::encodeHeader(owner, entries);
///     // write header, then the data area the entries point into
///     ClipboardHandOver handOver;
///     if (!ClipboardHandOver::parse(mapped, size, handOver)) ...
///
/// Layout: "QVKEEP2\n", "owner <window>\n", then one line per target
/// "<b|l> <offset> <length> <name>\n" with offsets into the data area, an empty line, and the
/// data area. "b" serves the bytes as they are; "l" serves UTF-8 bytes as Latin-1 (the X STRING
/// target). No Xlib and no Qt: the keeper program stays small.
class ClipboardHandOver {
public:
    enum class Encoding { bytes, latin1FromUtf8 };

    struct Entry {
        std::string name;
        std::size_t offset = 0;
        std::size_t length = 0;
        Encoding encoding = Encoding::bytes;
    };

    /// A target of a parsed hand-over, its bytes inside the caller's buffer.
    struct Target {
        std::string name;
        std::string_view data;
        Encoding encoding = Encoding::bytes;
    };

    /// The window that owned the clipboard for the program when it handed it over.
    std::uint64_t owner = 0;
    std::vector<Target> targets;

    /// The header for `entries`; the data area follows it. Names must not hold a newline.
    static std::string encodeHeader(std::uint64_t owner, const std::vector<Entry>& entries);

    /// Reads a hand-over from `size` bytes at `data`, which must outlive `into`. False when it is
    /// malformed, points outside the data area or holds no target.
    static bool parse(const char* data, std::size_t size, ClipboardHandOver& into);

    /// Whether `utf8` holds only characters Latin-1 can carry (U+0000 to U+00FF).
    static bool fitsLatin1(std::string_view utf8);
    /// `utf8` as Latin-1; call only when `fitsLatin1`.
    static std::string toLatin1(std::string_view utf8);
};

} // namespace quorvel
