/*
 * Runs SnippetMatcher and ContextResolver against a real store file in a temporary folder, so what
 * they read and write passes through the store as it does in the program. Snippets and writing
 * styles are inserted through the container's repositories, and the matcher or resolver is built
 * on one of them. A second container opened on the same file then reads back what reached disk.
 */
#include "cleanup/ContextResolver.h"
#include "cleanup/SnippetMatcher.h"
#include "models/ModelContainer.h"
#include "models/SnippetRepository.h"
#include "models/WritingStyleRepository.h"

#include <QTemporaryDir>

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// A real store file in a private folder; each test opens its own.
class StoreBackedTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // options() points the container at a file in the temporary folder. The next check makes
        // sure it did not fall back to memory, which would hide what reaches the file.
        m_container = ModelContainer::open(options());
        ASSERT_FALSE(m_container->isInMemory());
    }

    ModelContainer::Options options() const {
        ModelContainer::Options result;
        result.storeFilePath = m_dir.filePath(QStringLiteral("Quorvel/Quorvel.store"));
        return result;
    }

    Snippet addSnippet(const char* trigger, const char* content) {
        const Snippet snippet =
            Snippet::create(QString::fromUtf8(trigger), QString::fromUtf8(content), QString());
        EXPECT_TRUE(m_container->snippets().insert(snippet));
        return snippet;
    }

    void addStyle(const char* category, int formality, const char* instructions) {
        WritingStyle style = WritingStyle::create(QString::fromUtf8(category));
        style.formality = formality;
        style.customInstructions = QString::fromUtf8(instructions);
        EXPECT_TRUE(m_container->writingStyles().insert(style));
    }

    qint64 storedUsageCount(const Snippet& snippet) {
        // A second connection reads what reached the file.
        auto reopened = ModelContainer::open(options());
        // value_or keeps a snippet missing from the store from failing the read. The count
        // compared is then that of a default Snippet.
        return reopened->snippets().fetch(snippet.id).value_or(Snippet{}).usageCount;
    }

    QTemporaryDir m_dir;
    std::unique_ptr<ModelContainer> m_container;
};

} // namespace

TEST_F(StoreBackedTest, SnippetExpandsWholeOrTrailingTriggerAndCountsEachUse) {
    const Snippet address = addSnippet("My Address", "12 Main Street\nSpringfield  ");
    SnippetMatcher matcher(m_container->snippets());

    const struct {
        const char* dictation;
        bool expands;
    } cases[] = {
        {"My address.", true},
        {"my address!?", true},
        {"This is my address", true},
        {"my address please", false},
        {"my address .", false},
        {"...", false},
        {"", false},
    };
    // Each expansion adds one use, so the returned snippet's count climbs 1, 2, 3 and the file
    // holds 3 after the loop.
    qint64 uses = 0;
    for (const auto& c : cases) {
        const auto found = matcher.match(QString::fromUtf8(c.dictation));
        ASSERT_EQ(found.has_value(), c.expands) << c.dictation;
        if (!found)
            continue;
        ++uses;
        EXPECT_EQ(found->content, QStringLiteral("12 Main Street\nSpringfield  ")); // exactly as stored
        EXPECT_EQ(found->snippet.id, address.id);
        EXPECT_EQ(found->snippet.usageCount, uses);
    }
    EXPECT_EQ(storedUsageCount(address), 3);
}

// Store order, not trigger length, decides. "address" was stored before "my address" and matches
// the end of "my address" at a word start, so it wins and only its count rises. The blank trigger
// normalises to nothing and never matches, and "ok" does not match the end of "book".
TEST_F(StoreBackedTest, FirstMatchingSnippetInStoreOrderWins) {
    const Snippet blank = addSnippet("   ", "never");
    const Snippet shortTrigger = addSnippet("address", "short");
    const Snippet longTrigger = addSnippet("my address", "long");
    const Snippet ok = addSnippet("ok", "acknowledged");
    SnippetMatcher matcher(m_container->snippets());

    const auto found = matcher.match(QStringLiteral("my address"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->content, QStringLiteral("short"));
    EXPECT_FALSE(matcher.match(QStringLiteral("I finished the book")));

    EXPECT_EQ(storedUsageCount(shortTrigger), 1);
    EXPECT_EQ(storedUsageCount(blank), 0);
    EXPECT_EQ(storedUsageCount(longTrigger), 0);
    EXPECT_EQ(storedUsageCount(ok), 0);
}

TEST_F(StoreBackedTest, WritingStyleFollowsTheTargetsCategory) {
    addStyle("email", 5, "Sign as Sam.");
    addStyle("email", 1, "second email style");
    addStyle("other", 2, "for everything else");
    addStyle("personalMessaging", 7, ""); // stored formality passes unclamped
    ContextResolver resolver(m_container->writingStyles());

    const struct {
        std::optional<QString> identifier;
        // Each identifier maps to a category, and of several styles in one category the first
        // stored is used. A missing identifier and one outside the known categories take the other
        // style. A code editor, and an identifier whose category has no stored style, get the
        // neutral formality 3 with no instructions.
        ContextResolver::Style style;
    } cases[] = {
        {QStringLiteral("org.gnome.Evolution"), {5, QStringLiteral("Sign as Sam.")}}, // the first stored wins
        {QStringLiteral("code"), {3, QString()}}, // code editors never take the "other" style
        {QStringLiteral("org.gnome.Calculator"), {2, QStringLiteral("for everything else")}},
        {std::nullopt, {2, QStringLiteral("for everything else")}},
        {QStringLiteral("signal"), {7, QString()}},
        {QStringLiteral("firefox"), {3, QString()}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolver.resolveStyle(c.identifier), c.style)
            << c.identifier.value_or(QStringLiteral("-")).toStdString();
}

TEST_F(StoreBackedTest, NoStylesGiveTheNeutralStyle) {
    ContextResolver resolver(m_container->writingStyles());
    // With no styles stored at all, the result is the neutral formality 3 with no instructions.
    EXPECT_EQ(resolver.resolveStyle(QStringLiteral("thunderbird")), (ContextResolver::Style{3, QString()}));
}
