/*
 * Checks decodeUtf8Strict against a table of byte strings, each paired with the text it must
 * decode to, or with no value where the bytes are not well-formed UTF-8.
 */
#include "platform/net/Utf8.h"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(DecodeUtf8Strict, AcceptsOnlyWellFormedUtf8) {
    struct Case {
        QByteArray bytes;
        std::optional<QString> text;
    };
    // Embedded zero bytes and a leading byte-order mark are kept as characters. Truncated,
    // overlong, surrogate, stray and Latin-1 bytes are all rejected.
    const Case cases[] = {
        {"", QString()},
        {"plain", QStringLiteral("plain")},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", QStringLiteral(u"café 😀")},
        {QByteArray("a\0b", 3), QString(QStringLiteral(u"a")) + QChar(0) + QStringLiteral(u"b")},
        {"\xEF\xBB\xBFx", QString(QChar(0xFEFF)) + QStringLiteral(u"x")}, // a byte-order mark is kept
        {"caf\xC3", std::nullopt},                                        // cut in the middle of a sequence
        {"\x80 stray continuation", std::nullopt},
        {"overlong \xC0\xAF", std::nullopt},
        {"surrogate \xED\xA0\x80", std::nullopt},
        {"\xFF", std::nullopt},
        {"Latin-1 \xE9t\xE9", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QString> decoded = decodeUtf8Strict(c.bytes);
        // Presence is compared first, and the text only when both sides have one. Failures print
        // the input as hex.
        EXPECT_EQ(decoded.has_value(), c.text.has_value()) << c.bytes.toHex().constData();
        if (decoded && c.text) {
            EXPECT_EQ(*decoded, *c.text) << c.bytes.toHex().constData();
        }
    }
}
