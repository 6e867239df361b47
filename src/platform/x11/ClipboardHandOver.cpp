/*
 * Writes and reads the text header of a clipboard hand-over, and converts UTF-8 to Latin-1 for
 * targets served that way. encodeHeader writes the magic line, the owner line, one line per entry
 * and the blank line that ends the header. parse checks that same layout and fills into's targets,
 * whose data are views into the caller's buffer rather than copies.
 */
#include "platform/x11/ClipboardHandOver.h"

#include <charconv>

namespace quorvel {

namespace {

constexpr std::string_view magic = "QVKEEP2\n";
constexpr std::string_view ownerField = "owner ";

// Reads a decimal number ending at `stop` from `text`, moving `text` past it and the stop.
template <typename T> bool readNumber(std::string_view& text, char stop, T& number) {
    // Fails on no digits, on a value that overflows T, and on a number not followed by stop; with
    // stop ' ', "12 rest" yields 12 and leaves "rest".
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end == text.data() || end == text.data() + text.size() || *end != stop)
        return false;
    text.remove_prefix(std::size_t(end - text.data()) + 1);
    return true;
}

} // namespace

std::string ClipboardHandOver::encodeHeader(std::uint64_t owner, const std::vector<Entry>& entries) {
    std::string header(magic);
    header += ownerField;
    header += std::to_string(owner);
    header += '\n';
    for (const Entry& entry : entries) {
        header += entry.encoding == Encoding::latin1FromUtf8 ? "l " : "b ";
        header += std::to_string(entry.offset);
        header += ' ';
        header += std::to_string(entry.length);
        header += ' ';
        header += entry.name;
        header += '\n';
    }
    header += '\n';
    return header;
}

bool ClipboardHandOver::parse(const char* data, std::size_t size, ClipboardHandOver& into) {
    std::string_view text(data, size);
    if (text.substr(0, magic.size()) != magic)
        return false;
    text.remove_prefix(magic.size());
    if (text.substr(0, ownerField.size()) != ownerField)
        return false;
    text.remove_prefix(ownerField.size());
    if (!readNumber(text, '\n', into.owner))
        return false;
    // The first blank line ends the header. For "b 0 5 UTF8_STRING\n\nhello", lines becomes "b 0 5
    // UTF8_STRING\n", keeping each line's newline, and area becomes "hello".
    const std::size_t headerEnd = text.find("\n\n");
    if (headerEnd == std::string_view::npos)
        return false;
    const std::string_view area = text.substr(headerEnd + 2);
    std::string_view lines = text.substr(0, headerEnd + 1);
    while (!lines.empty()) {
        Target target;
        if (lines.size() < 2 || (lines[0] != 'b' && lines[0] != 'l') || lines[1] != ' ')
            return false;
        target.encoding = lines[0] == 'l' ? Encoding::latin1FromUtf8 : Encoding::bytes;
        lines.remove_prefix(2);
        std::size_t offset = 0;
        std::size_t length = 0;
        // Written as length > size - offset so that offset + length cannot overflow; with an area
        // of 5 bytes, offset 3 and length 3 fail.
        if (!readNumber(lines, ' ', offset) || !readNumber(lines, ' ', length) || offset > area.size() ||
            length > area.size() - offset)
            return false;
        const std::size_t nameEnd = lines.find('\n');
        // A target line needs a non-empty name that ends in a newline.
        if (nameEnd == 0 || nameEnd == std::string_view::npos)
            return false;
        target.name = lines.substr(0, nameEnd);
        lines.remove_prefix(nameEnd + 1);
        target.data = area.substr(offset, length);
        into.targets.push_back(std::move(target));
    }
    // A well-formed header that lists no target still fails.
    return !into.targets.empty();
}

bool ClipboardHandOver::fitsLatin1(std::string_view utf8) {
    // ASCII bytes pass. "é" (C3 A9) fits, while "€" (E2 82 AC) fails on its lead byte.
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80)
            continue;
        // U+0080 to U+00FF are the two-byte sequences led by 0xC2 and 0xC3.
        if ((byte != 0xC2 && byte != 0xC3) || i + 1 >= utf8.size() ||
            (static_cast<unsigned char>(utf8[i + 1]) & 0xC0) != 0x80)
            return false;
        ++i;
    }
    return true;
}

std::string ClipboardHandOver::toLatin1(std::string_view utf8) {
    std::string latin1;
    latin1.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        // A lone non-ASCII byte at the end is copied unchanged.
        if (byte < 0x80 || i + 1 >= utf8.size()) {
            latin1 += char(byte);
            continue;
        }
        // The lead byte gives the top two bits and the continuation byte the low six: C3 A9 gives
        // 0xC0 | 0x29 = 0xE9.
        latin1 += char(((byte & 0x03) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
        ++i;
    }
    return latin1;
}

} // namespace quorvel
