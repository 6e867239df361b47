// The Snippets page: empty, with a list, and its two sheets.
#include "SnapshotContext.h"
#include "SnapshotRegistry.h"

#include "models/ModelContainer.h"
#include "models/SnippetRepository.h"
#include "ui/dashboard/AddSnippetSheet.h"
#include "ui/dashboard/EditSnippetSheet.h"
#include "ui/dashboard/SnippetsView.h"

using namespace quorvel;
using quorvel::snapshots::SnapshotContext;

namespace {

// Stores a snippet with a set usage count and a creation time daysAgo days before
// SnapshotContext::now(), and returns it so a sheet can work on the same record.
Snippet addSnippet(SnapshotContext& context, const QString& trigger, const QString& content,
                   const QString& category, qint64 usageCount, int daysAgo) {
    Snippet snippet = Snippet::create(trigger, content, category, context.clock());
    // Overrides the time that create stamped from the clock, so each fixture gets its own age;
    // daysAgo 30 gives now minus 30 days.
    snippet.createdAt = SnapshotContext::now().addDays(-daysAgo);
    snippet.usageCount = usageCount;
    context.store().snippets().insert(snippet);
    return snippet;
}

// Four snippets: a multi-line body, a single-line one, a long one with an empty category and one
// never used, each with a different usage count and age.
void addFixtureSnippets(SnapshotContext& context) {
    addSnippet(context, QStringLiteral("my address"),
               QStringLiteral("1428 Elm Street, Apartment 3B\nSpringfield, OR 97477"),
               QStringLiteral("Personal"), 12, 30);
    addSnippet(context, QStringLiteral("meeting link"),
               QStringLiteral("https://meet.example.com/jordan-avery"), QStringLiteral("Work"), 3, 20);
    addSnippet(
        context, QStringLiteral("sign off"),
        QStringLiteral("Thanks for reaching out! I'll get back to you within one business day with a full "
                       "answer. In the meantime, feel free to send over anything else that would help me "
                       "understand the question, such as screenshots or the steps you took."),
        QString(), 1, 5);
    addSnippet(context, QStringLiteral("standup"), QStringLiteral("Yesterday: \nToday: \nBlockers: none"),
               QStringLiteral("Work"), 0, 1);
}

} // namespace

QUORVEL_SNAPSHOT("snippets-empty", QSize(760, 620)) {
    // Nothing is added to the store first, unlike snippets-list.
    return std::make_unique<SnippetsView>(context.store().snippets(), context.clock());
}

QUORVEL_SNAPSHOT("snippets-list", QSize(760, 620)) {
    addFixtureSnippets(context);
    return std::make_unique<SnippetsView>(context.store().snippets(), context.clock());
}

QUORVEL_SNAPSHOT("snippets-add-sheet", QSize(450, 420)) {
    // The add sheet is built without the store or clock, so it needs nothing from the context.
    return std::make_unique<AddSnippetSheet>();
}

QUORVEL_SNAPSHOT("snippets-edit-sheet", QSize(450, 400)) {
    // The snippet is inserted first, so the edit sheet gets a record that exists in the repository
    // it is given.
    const Snippet snippet = addSnippet(context, QStringLiteral("my address"),
                                       QStringLiteral("1428 Elm Street, Apartment 3B\nSpringfield, OR 97477"),
                                       QStringLiteral("Personal"), 12, 30);
    return std::make_unique<EditSnippetSheet>(context.store().snippets(), snippet);
}
