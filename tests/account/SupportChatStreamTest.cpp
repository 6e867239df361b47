// The support chat's line splitter and stream parser on their own: every byte sequence a server
// or a network may produce.
#include "account/SseLineSplitter.h"
#include "account/SupportChatStreamParser.h"

#include <QList>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

QList<QByteArray> split(const QList<QByteArray>& reads) {
    SseLineSplitter splitter;
    QList<QByteArray> lines;
    for (const QByteArray& read : reads)
        lines += splitter.push(read);
    if (std::optional<QByteArray> last = splitter.finish())
        lines.append(*last);
    return lines;
}

using Kind = SupportChatStreamParser::Line::Kind;

} // namespace

TEST(SseLineSplitter, SplitsAtEveryKindOfBreakAcrossReads) {
    struct Case {
        const char* name;
        QList<QByteArray> reads;
        QList<QByteArray> lines;
    };
    const QList<Case> cases{
        {"LF", {"a\nb\n"}, {"a", "b"}},
        {"CRLF", {"a\r\nb\r\n"}, {"a", "b"}},
        {"lone CR", {"a\rb\r"}, {"a", "b"}},
        {"blank lines stay", {"a\n\n\r\n\r"}, {"a", "", "", ""}},
        {"CR at the end of a read, LF at the start of the next", {"a\r", "\nb\n"}, {"a", "b"}},
        {"CR then CR across reads", {"a\r", "\rb\n"}, {"a", "", "b"}},
        {"CR, an empty read, then LF", {"a\r", "", "\nb"}, {"a", "b"}},
        {"a line split across reads comes out once", {"da", "ta: x", "yz\n"}, {"data: xyz"}},
        {"a last line without a break", {"a\nta", "il"}, {"a", "tail"}},
        {"a body cut after CR", {"a\r"}, {"a"}},
        {"nothing", {}, {}},
        {"only a break", {"\n"}, {""}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(split(c.reads), c.lines) << c.name;
}

TEST(SseLineSplitter, KeepsAVeryLongLineWholeUntilItsBreak) {
    SseLineSplitter splitter;
    const QByteArray piece(1024, 'x');
    for (int i = 0; i < 1024; ++i)
        EXPECT_TRUE(splitter.push(piece).isEmpty());
    EXPECT_EQ(splitter.pendingSize(), 1024 * 1024);
    const QList<QByteArray> lines = splitter.push("y\r\nnext");
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines.first().size(), 1024 * 1024 + 1);
    EXPECT_EQ(splitter.finish(), QByteArray("next"));
    EXPECT_EQ(splitter.finish(), std::nullopt);
}

TEST(SupportChatStreamParser, ReadsOnlyDataLinesAndTheirContentPieces) {
    struct Case {
        const char* name;
        QByteArray line;
        Kind kind;
        std::optional<QString> text;
    };
    const QList<Case> cases{
        {"a piece", R"(data: {"choices":[{"delta":{"content":"Hel"}}]})", Kind::payload, "Hel"},
        {"an empty piece", R"(data: {"choices":[{"delta":{"content":""}}]})", Kind::payload, ""},
        {"other members around it",
         R"(data: {"id":"c1","choices":[{"index":0,"delta":{"role":"assistant","content":"a"}},{"delta":{}}]})",
         Kind::payload, "a"},
        {"HTML and token-shaped text stay text",
         R"(data: {"choices":[{"delta":{"content":"<b>x</b> eyJhbGciOi.eyJzdWIi.c2ln"}}]})", Kind::payload,
         "<b>x</b> eyJhbGciOi.eyJzdWIi.c2ln"},
        {"the end marker", "data: [DONE]", Kind::done, std::nullopt},
        {"the end marker with a trailing space", "data: [DONE] ", Kind::payload, std::nullopt},
        {"the end marker with a leading space", "data:  [DONE]", Kind::payload, std::nullopt},
        {"no space after the colon", R"(data:{"choices":[{"delta":{"content":"x"}}]})", Kind::ignored,
         std::nullopt},
        {"upper-case field", R"(Data: {"choices":[{"delta":{"content":"x"}}]})", Kind::ignored, std::nullopt},
        {"leading space", R"( data: {"choices":[{"delta":{"content":"x"}}]})", Kind::ignored, std::nullopt},
        {"a comment", ": keep-alive", Kind::ignored, std::nullopt},
        {"another field", "event: message", Kind::ignored, std::nullopt},
        {"a blank line", "", Kind::ignored, std::nullopt},
        {"invalid JSON", "data: {\"choices\":[", Kind::payload, std::nullopt},
        {"a non-string delta", R"(data: {"choices":[{"delta":{"content":5}}]})", Kind::payload, std::nullopt},
        {"null content", R"(data: {"choices":[{"delta":{"content":null}}]})", Kind::payload, std::nullopt},
        {"no choices", R"(data: {"error":"x"})", Kind::payload, std::nullopt},
        {"empty choices", R"(data: {"choices":[]})", Kind::payload, std::nullopt},
        {"a choice that is not an object", R"(data: {"choices":[{"delta":{"content":"a"}},5]})",
         Kind::payload, std::nullopt},
        {"choices as an object", R"(data: {"choices":{"delta":{"content":"a"}}})", Kind::payload,
         std::nullopt},
        {"delta as a string", R"(data: {"choices":[{"delta":"a"}]})", Kind::payload, std::nullopt},
        {"a JSON array", R"(data: [{"choices":[]}])", Kind::payload, std::nullopt},
        {"invalid UTF-8", "data: {\"choices\":[{\"delta\":{\"content\":\"\xff\xfe\"}}]}", Kind::payload,
         std::nullopt},
        {"an empty payload", "data: ", Kind::payload, std::nullopt},
    };
    for (const Case& c : cases) {
        const SupportChatStreamParser::Line read = SupportChatStreamParser::read(c.line);
        EXPECT_EQ(read.kind, c.kind) << c.name;
        EXPECT_EQ(read.text, c.text) << c.name;
    }
}
