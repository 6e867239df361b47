// The layout the application hands its clipboard to the keeper in.
#include "platform/x11/ClipboardHandOver.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using Encoding = ClipboardHandOver::Encoding;

// The stream is the encoded header for owner 4242 followed by the data: the 20 UTF-8 bytes of the
// text at offset 0, named twice, then the 10-byte image at offset 20.
TEST(ClipboardHandOverTest, NamesShareOnePieceOfDataAndReadBackAsWritten) {
    const std::string text = "Grüße\nzweite Zeile";
    // The explicit length keeps the embedded zero bytes in the string.
    const std::string png("\x89PNG\r\n\x1a\n\0\0", 10);
    const std::string stream =
        ClipboardHandOver::encodeHeader(4242, {{"UTF8_STRING", 0, text.size(), Encoding::bytes},
                                               {"STRING", 0, text.size(), Encoding::latin1FromUtf8},
                                               {"image/png", text.size(), png.size(), Encoding::bytes}}) +
        text + png;
    ClipboardHandOver handOver;
    ASSERT_TRUE(ClipboardHandOver::parse(stream.data(), stream.size(), handOver));
    EXPECT_EQ(handOver.owner, 4242u);
    ASSERT_EQ(handOver.targets.size(), 3u);
    EXPECT_EQ(handOver.targets[0].name, "UTF8_STRING");
    EXPECT_EQ(handOver.targets[0].data, text);
    EXPECT_EQ(handOver.targets[1].encoding, Encoding::latin1FromUtf8);
    // Served from the one copy, not a copy of its own.
    EXPECT_EQ(handOver.targets[1].data.data(), handOver.targets[0].data.data());
    EXPECT_EQ(handOver.targets[2].name, "image/png");
    EXPECT_EQ(handOver.targets[2].data, png);
}

TEST(ClipboardHandOverTest, RefusesWhatIsMalformedOrPointsOutsideTheData) {
    // Each stream must be refused: empty, a different first line, no target, too little data, an
    // offset plus size past the data (3 + 3 > 5), a size that overflows, an unknown encoding
    // letter, no name, an unterminated header, and a non-numeric owner.
    const std::string cases[] = {
        "",
        "QVKEEP1\n11\nUTF8_STRING5\nhello",
        "QVKEEP2\nowner 1\n\n",                        // no target
        "QVKEEP2\nowner 1\nb 0 5 UTF8_STRING\n\nhell", // one byte short
        "QVKEEP2\nowner 1\nb 3 3 UTF8_STRING\n\nhello",
        "QVKEEP2\nowner 1\nb 0 18446744073709551615 UTF8_STRING\n\nhello",
        "QVKEEP2\nowner 1\nx 0 5 UTF8_STRING\n\nhello",
        "QVKEEP2\nowner 1\nb 0 5 \n\nhello",          // no name
        "QVKEEP2\nowner 1\nb 0 5 UTF8_STRING\nhello", // header never ends
        "QVKEEP2\nowner x\nb 0 5 UTF8_STRING\n\nhello",
    };
    for (const std::string& stream : cases) {
        SCOPED_TRACE(stream);
        ClipboardHandOver handOver;
        EXPECT_FALSE(ClipboardHandOver::parse(stream.data(), stream.size(), handOver));
    }
}

TEST(ClipboardHandOverTest, TextFitsLatin1OnlyUpToUPlus00FF) {
    // Text fits only when every code point is at most U+00FF and the UTF-8 is complete: é, ß,
    // U+00A0 and U+00FF map to single bytes, while the euro sign, U+0100 and a cut-off lead byte
    // do not fit.
    const struct {
        std::string utf8;
        bool fits;
        std::string latin1;
    } cases[] = {
        {"plain ascii", true, "plain ascii"},
        {"Grüße, café \xc2\xa0\xc3\xbf", true,
         "Gr\xfc\xdf"
         "e, caf\xe9 \xa0\xff"},
        {"Euro \xe2\x82\xac", false, {}},
        {"\xc4\x80", false, {}}, // U+0100
        {"cut \xc3", false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(ClipboardHandOver::fitsLatin1(c.utf8), c.fits);
        // toLatin1 is only checked for text that fits.
        if (c.fits) {
            EXPECT_EQ(ClipboardHandOver::toLatin1(c.utf8), c.latin1);
        }
    }
}

} // namespace
} // namespace quorvel
