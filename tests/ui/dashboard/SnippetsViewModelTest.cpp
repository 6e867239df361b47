// The snippets page's rules without a display: the search filter, when a snippet may be added,
// the order and exactness of what is stored, the coalesced list announcements, and the edit
// sheet's live writes.
#include "ui/dashboard/SnippetsViewModel.h"
#include "models/ModelContainer.h"
#include "models/SnippetRepository.h"
#include "ui/dashboard/EditSnippetModel.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// Keeps list order, so comparisons check order as well as content.
QStringList triggersOf(const QList<Snippet>& snippets) {
    QStringList triggers;
    for (const Snippet& snippet : snippets)
        triggers << snippet.trigger;
    return triggers;
}

// List announcements arrive as posted events, and this delivers them.
void runPostedEvents() {
    QCoreApplication::processEvents();
}

class SnippetsViewModelTest : public ::testing::Test {
protected:
    // Declared before `m_snippets` so the reference binds to a container that already exists.
    std::unique_ptr<ModelContainer> m_store = ModelContainer::openInMemory();
    SnippetRepository& m_snippets = m_store->snippets();
};

TEST(SnippetsFilter, MatchesTriggerThenContentIgnoringCaseButNotDiacriticsCategoriesOrBlanks) {
    const QList<Snippet> snippets = {
        {QUuid::createUuid(),
         QStringLiteral("my address"),
         QStringLiteral("1428 Elm Street"),
         QStringLiteral("Personal"),
         {},
         0},
        {QUuid::createUuid(),
         QStringLiteral("sign off"),
         QStringLiteral("Thanks from the CAFÉ team"),
         QStringLiteral("Work"),
         {},
         0},
        {QUuid::createUuid(),
         QStringLiteral("pattern"),
         QStringLiteral("(a*b)\\d"),
         QStringLiteral("Code"),
         {},
         0},
        {QUuid::createUuid(),
         QStringLiteral("nospace"),
         QStringLiteral("nospace"),
         QStringLiteral("Personal"),
         {},
         0},
    };
    // Each search with the triggers it must keep, in input order: case ignored ("ADDR"), content
    // searched ("elm"), accents kept ("cafe" misses "CAFÉ"), categories not searched ("Personal",
    // "work") and text matched literally, so "." finds nothing while "(" and "a*b" find the
    // pattern's content.
    const struct {
        const char* search;
        QStringList expected;
    } cases[] = {
        {"", {"my address", "sign off", "pattern", "nospace"}},
        {"ADDR", {"my address"}},
        {"elm", {"my address"}},
        {"café", {"sign off"}},
        {"cafe", {}},
        {"Personal", {}},
        {"work", {}},
        {" ", {"my address", "sign off"}},
        {"addr ", {}},
        {"(", {"pattern"}},
        {"*", {"pattern"}},
        {"\\", {"pattern"}},
        {".", {}},
        {"a*b", {"pattern"}},
    };
    // A fixed English locale keeps case folding from depending on the machine's locale.
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    for (const auto& c : cases) {
        const QString search = QString::fromUtf8(c.search);
        // " " finds the two snippets holding a space, while "addr " finds none since no text has a
        // space right after "addr".
        EXPECT_EQ(triggersOf(SnippetsViewModel::filter(snippets, search, english)), c.expected)
            << "search \"" << c.search << "\"";
    }
}

TEST(SnippetsFilter, AddIsEnabledOnlyWithATriggerAndAContentOfAnyCharacters) {
    // Any non-empty trigger and content, even blanks or line breaks, enables adding; either one
    // empty disables it.
    const struct {
        const char* trigger;
        const char* content;
        bool enabled;
    } cases[] = {
        {"", "", false},     {"my address", "", false}, {"", "1428 Elm Street", false},
        {" ", " ", true},    {"\n", "\t", true},        {"my address", "1428 Elm Street", true},
        {"👋", "שלום", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SnippetsViewModel::canAdd(QString::fromUtf8(c.trigger), QString::fromUtf8(c.content)),
                  c.enabled)
            << "trigger \"" << c.trigger << "\", content \"" << c.content << "\"";
    }
}

TEST(SnippetsFilter, RowTextsQuoteTheTriggerAndCountOnlyUsedSnippets) {
    // Quoting keeps the surrounding spaces; zero uses show nothing and other counts get an x
    // suffix.
    EXPECT_EQ(SnippetsViewModel::quotedTrigger(QStringLiteral(" my address ")),
              QStringLiteral("\" my address \""));
    EXPECT_EQ(SnippetsViewModel::usageText(0), QString());
    EXPECT_EQ(SnippetsViewModel::usageText(1), QStringLiteral("1x"));
    EXPECT_EQ(SnippetsViewModel::usageText(3), QStringLiteral("3x"));
    EXPECT_EQ(SnippetsViewModel::usageText(12345), QStringLiteral("12345x"));
}

TEST_F(SnippetsViewModelTest, StoresTextsExactlyAsTypedAndListsTheNewestFirst) {
    SnippetsViewModel model(m_snippets);
    // 2000 repeats of a five-character word give 10000 characters for all three fields.
    const QString longText = QStringLiteral("word ").repeated(2000);
    const struct {
        QString trigger;
        QString content;
        QString category;
    } cases[] = {
        {QStringLiteral("  padded trigger  "), QStringLiteral(" content "), QString()},
        {longText, longText, longText},
        {QStringLiteral("   "), QStringLiteral("   "), QStringLiteral(" ")},
        {QStringLiteral("wave 👋🏽"), QStringLiteral("👨‍👩‍👧 family"),
         QStringLiteral("Emoji 😀")},
        {QStringLiteral("שלום עולם"), QStringLiteral("مرحبا بالعالم"), QStringLiteral("עבודה")},
        {QStringLiteral("lines"), QStringLiteral("one\ntwo\r\nthree\u00a0nbsp"), QStringLiteral("Work")},
    };
    // Each case is stored through the model with nothing trimmed or changed.
    for (const auto& c : cases)
        model.addSnippet(c.trigger, c.content, c.category);

    const QList<Snippet> listed = model.snippets();
    ASSERT_EQ(listed.size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Newest first, so case i sits at size - 1 - i: with six cases, the first added is at
        // index 5.
        const Snippet& snippet = listed.at(qsizetype(std::size(cases) - 1 - i));
        EXPECT_EQ(snippet.trigger, cases[i].trigger) << "case " << i;
        EXPECT_EQ(snippet.content, cases[i].content) << "case " << i;
        EXPECT_EQ(snippet.category, cases[i].category) << "case " << i;
        EXPECT_EQ(snippet.usageCount, 0);
        // The listed snippet equals what a fresh fetch returns for its id.
        EXPECT_EQ(m_snippets.fetch(snippet.id), snippet) << "what the list shows is what the store holds";
    }
}

TEST_F(SnippetsViewModelTest, ChangesAreAnnouncedOnceOnTheNextTurnAndTheEmptyStateFollowsTheWholeList) {
    SnippetsViewModel model(m_snippets);
    QSignalSpy announced(&model, &SnippetsViewModel::listChanged);
    EXPECT_FALSE(model.hasSnippets());

    model.addSnippet(QStringLiteral("one"), QStringLiteral("1"), QString());
    model.addSnippet(QStringLiteral("two"), QStringLiteral("2"), QString());
    // Adding posts the announcement instead of emitting it during the call.
    EXPECT_EQ(announced.count(), 0) << "never inside the call that changed the store";
    runPostedEvents();
    // Two adds before the events run give a single announcement.
    EXPECT_EQ(announced.count(), 1) << "two changes, one announcement";
    EXPECT_EQ(triggersOf(model.snippets()), (QStringList{"two", "one"}));

    model.setSearchText(QStringLiteral("no such text"));
    // A search emits at once, with no wait for posted events.
    EXPECT_EQ(announced.count(), 2) << "a search is shown at once";
    // hasSnippets follows the whole list, not the filtered one.
    EXPECT_TRUE(model.hasSnippets()) << "a search without hits is a blank list, not the empty state";
    EXPECT_TRUE(model.filteredSnippets().isEmpty());

    for (const Snippet& snippet : model.snippets())
        model.deleteSnippet(snippet.id);
    runPostedEvents();
    EXPECT_FALSE(model.hasSnippets()) << "removing the last snippet brings back the empty state";
}

TEST_F(SnippetsViewModelTest, ASnippetCountedElsewhereShowsItsNewCount) {
    SnippetsViewModel model(m_snippets);
    model.addSnippet(QStringLiteral("sig"), QStringLiteral("Best, Jordan"), QString());
    const QUuid id = model.snippets().first().id;
    // Counted through the repository directly; the model learns of it once posted events run.
    m_snippets.incrementUsageCount(id);
    runPostedEvents();
    EXPECT_EQ(model.snippets().first().usageCount, 1);
}

TEST_F(SnippetsViewModelTest, EditingWritesEveryChangeAtOnceAndKeepsTheUseCount) {
    Snippet original =
        Snippet::create(QStringLiteral("addr"), QStringLiteral("1428 Elm"), QStringLiteral("Home"));
    m_snippets.insert(original);
    // The sheet starts from `original`, whose use count is 0.
    EditSnippetModel edit(m_snippets, original);
    // The use is counted after the sheet opened, making its copy of the count stale.
    m_snippets.incrementUsageCount(original.id);

    edit.setTrigger(QStringLiteral("my address"));
    EXPECT_EQ(m_snippets.fetch(original.id)->trigger, QStringLiteral("my address"));
    edit.setContent(QStringLiteral("1428 Elm Street\nSpringfield"));
    edit.setCategory(QString());
    edit.setTrigger(QString());

    const auto stored = m_snippets.fetch(original.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->trigger, QString()) << "an emptied trigger is kept: the sheet checks nothing";
    EXPECT_EQ(stored->content, QStringLiteral("1428 Elm Street\nSpringfield"));
    EXPECT_EQ(stored->category, QString());
    // The count stays 1, so the sheet's writes do not carry its stale zero back into the store.
    EXPECT_EQ(stored->usageCount, 1) << "a use counted while the sheet is open is not overwritten";
}

} // namespace
} // namespace quorvel
