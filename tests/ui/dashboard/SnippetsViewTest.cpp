// What only the snippets page's widgets show: the empty state against the list, the sheets opened
// from the page and what their buttons do, a row removed from its own button, the search cleared
// by a new page, and rows made in batches.
#include "ui/dashboard/SnippetsView.h"
#include "models/ModelContainer.h"
#include "models/SnippetRepository.h"
#include "ui/dashboard/AddSnippetSheet.h"
#include "ui/dashboard/EditSnippetSheet.h"
#include "ui/dashboard/SnippetRow.h"
#include "ui/support/WidgetTest.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>

namespace quorvel {
namespace {

using test::WidgetTest;

class SnippetsViewTest : public WidgetTest {
protected:
    // Inserts straight into the repository, not through a page, so an open page sees the snippet
    // only through the store's own notification; callers settle() before checking. The returned
    // value carries the id for later fetches, and category defaults to an empty QString.
    Snippet addSnippet(const QString& trigger, const QString& content = QStringLiteral("content"),
                       const QString& category = QString()) {
        Snippet snippet = Snippet::create(trigger, content, category);
        m_snippets.insert(snippet);
        return snippet;
    }

    // Keeps only rows visible relative to the page, which leaves out rows a search has hidden, and
    // sorts them by y so index 0 is the topmost row. Hidden rows still show up in findChildren,
    // which is why some checks count children directly instead.
    static QList<SnippetRow*> rows(SnippetsView& page) {
        QList<SnippetRow*> shown;
        for (SnippetRow* row : page.findChildren<SnippetRow*>()) {
            if (row->isVisibleTo(&page))
                shown << row;
        }
        std::sort(shown.begin(), shown.end(), [](SnippetRow* a, SnippetRow* b) { return a->y() < b->y(); });
        return shown;
    }

    // Triggers in on-screen order; with "first" added before "second" this gives {"second",
    // "first"}, because the newest snippet sits on top.
    static QStringList triggers(SnippetsView& page) {
        QStringList shown;
        for (SnippetRow* row : rows(page))
            shown << row->snippet().trigger;
        return shown;
    }

    // Whether the page is empty is judged by which page of the snippetsContent stack is current,
    // not by counting rows. The stack is dereferenced without a null check, so it must exist under
    // that object name.
    static bool showsEmptyState(SnippetsView& page) {
        auto* content = page.findChild<QStackedWidget*>(QStringLiteral("snippetsContent"));
        return content->currentWidget()->objectName() == QStringLiteral("emptyState");
    }

    // Settling after the click lets deferred deletes and queued updates run before the caller
    // looks. ASSERT_NE in a void helper returns only from the helper; the calling test carries on.
    static void click(QWidget* widget) {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }

    // m_store is declared before m_snippets, so it is built first; the reference points into the
    // store and is valid only as long as the store lives.
    std::unique_ptr<ModelContainer> m_store = ModelContainer::openInMemory();
    SnippetRepository& m_snippets = m_store->snippets();
};

TEST_F(SnippetsViewTest, EmptyStateKeepsTheSearchFieldAndASearchWithoutHitsIsABlankList) {
    SnippetsView page(m_snippets);
    show(page);
    auto* search = page.findChild<QLineEdit*>(QStringLiteral("searchField"));
    ASSERT_NE(search, nullptr);
    EXPECT_TRUE(showsEmptyState(page));
    EXPECT_TRUE(search->isVisible());
    // keyClicks types one character at a time, so each keystroke passes through the field's edit
    // signals.
    QTest::keyClicks(search, QStringLiteral("addr"));
    settle();
    EXPECT_TRUE(showsEmptyState(page)) << "typing a search changes nothing on the empty page";

    // The snippet is added after the page is already showing, so the page has to pick it up from
    // the store.
    addSnippet(QStringLiteral("my address"));
    settle();
    EXPECT_FALSE(showsEmptyState(page));
    EXPECT_EQ(triggers(page), QStringList{"my address"});
    // setText replaces the whole search text in one change.
    search->setText(QStringLiteral("zzz"));
    settle();
    EXPECT_FALSE(showsEmptyState(page)) << "no empty-state message for a search without hits";
    // rows() counts only visible rows; the row for "my address" may still exist but be hidden.
    EXPECT_TRUE(rows(page).isEmpty());
}

TEST_F(SnippetsViewTest, AddSheetAddsExactlyWhatWasTypedAtTheTopAndCancelDropsIt) {
    addSnippet(QStringLiteral("older"));
    SnippetsView page(m_snippets);
    show(page);

    click(page.findChild<QPushButton*>(QStringLiteral("addNewButton")));
    // QPointer nulls itself when the sheet is destroyed, which lets the checks below see whether
    // it closed.
    QPointer<AddSnippetSheet> sheet = page.findChild<AddSnippetSheet*>();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    auto* trigger = sheet->findChild<QLineEdit*>(QStringLiteral("triggerField"));
    auto* content = sheet->findChild<QPlainTextEdit*>(QStringLiteral("contentEditor"));
    auto* add = sheet->findChild<QPushButton*>(QStringLiteral("addButton"));
    EXPECT_FALSE(add->isEnabled());
    // The spaces are typed on purpose: the list later shows the trigger exactly as typed,
    // untrimmed.
    QTest::keyClicks(trigger, QStringLiteral("  my address  "));
    EXPECT_FALSE(add->isEnabled()) << "no content yet";
    // Content with a newline and a non-breaking space must come back character for character after
    // the add.
    content->setPlainText(QStringLiteral("1428 Elm\nSpringfield\u00a0OR"));
    EXPECT_TRUE(add->isEnabled());
    // The add button is already enabled at this point, yet Return in the trigger field must not
    // add.
    QTest::keyClick(trigger, Qt::Key_Return);
    EXPECT_TRUE(sheet) << "Return in a field does not add";
    click(add);
    EXPECT_FALSE(sheet) << "the sheet closes and is gone";

    // The new snippet appears above the older one, spaces intact.
    EXPECT_EQ(triggers(page), (QStringList{"  my address  ", "older"}));
    const Snippet added = rows(page).first()->snippet();
    EXPECT_EQ(added.content, QStringLiteral("1428 Elm\nSpringfield\u00a0OR"));
    EXPECT_EQ(added.category, QString());

    click(page.findChild<QPushButton*>(QStringLiteral("addNewButton")));
    // The first sheet is already destroyed, so this lookup can only find the newly opened one.
    sheet = page.findChild<AddSnippetSheet*>();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(sheet->findChild<QLineEdit*>(QStringLiteral("triggerField"))->text().isEmpty())
        << "a new sheet starts empty";
    QTest::keyClicks(sheet->findChild<QLineEdit*>(QStringLiteral("triggerField")), QStringLiteral("dropped"));
    click(sheet->findChild<QPushButton*>(QStringLiteral("cancelButton")));
    EXPECT_FALSE(sheet);
    // Cancel stored nothing: the store still holds only the two snippets from before.
    EXPECT_EQ(m_snippets.fetchAll().size(), 2);
}

TEST_F(SnippetsViewTest,
       RemovingARowFromItsOwnButtonLeavesNoDanglingWidgetAndTheLastBringsBackTheEmptyState) {
    addSnippet(QStringLiteral("first"));
    addSnippet(QStringLiteral("second"));
    SnippetsView page(m_snippets);
    show(page);
    // Newest first: "second" sits above "first".
    ASSERT_EQ(triggers(page), (QStringList{"second", "first"}));

    // Held in a QPointer because the row is destroyed as a result of its own button's click.
    QPointer<SnippetRow> second = rows(page).first();
    click(second->findChild<QPushButton*>(QStringLiteral("removeButton")));
    EXPECT_FALSE(second) << "the removed row is deleted once its click is over";
    // Counting every child row, hidden or not, shows that no removed row lingers hidden.
    EXPECT_EQ(page.findChildren<SnippetRow*>().size(), 1);
    EXPECT_EQ(triggers(page), QStringList{"first"});

    click(rows(page).first()->findChild<QPushButton*>(QStringLiteral("removeButton")));
    EXPECT_TRUE(page.findChildren<SnippetRow*>().isEmpty());
    EXPECT_TRUE(showsEmptyState(page));
    // Removing from the row reaches the store, not just the widget.
    EXPECT_TRUE(m_snippets.fetchAll().isEmpty());
}

TEST_F(SnippetsViewTest, EditSheetWritesEachKeystrokeWithoutMovingTheCursorAndCancelKeepsTheEdits) {
    // The category "Home" is set so that clearing it later can be seen in the store.
    const Snippet snippet =
        addSnippet(QStringLiteral("addr"), QStringLiteral("1428 Elm"), QStringLiteral("Home"));
    SnippetsView page(m_snippets);
    show(page);

    // Held in a QPointer because the same row is used again after the sheet closes.
    QPointer<SnippetRow> row = rows(page).first();
    click(row->findChild<QPushButton*>(QStringLiteral("editButton")));
    QPointer<EditSnippetSheet> sheet = page.findChild<EditSnippetSheet*>();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    auto* trigger = sheet->findChild<QLineEdit*>(QStringLiteral("triggerField"));
    EXPECT_EQ(trigger->text(), QStringLiteral("addr"));
    EXPECT_EQ(m_snippets.fetch(snippet.id)->trigger, QStringLiteral("addr")) << "opening writes nothing";

    // With the cursor at the start, typing "my " inserts before "addr". The result is "my addr"
    // with the cursor at 3.
    trigger->setCursorPosition(0);
    QTest::keyClicks(trigger, QStringLiteral("my "));
    settle();
    EXPECT_EQ(m_snippets.fetch(snippet.id)->trigger, QStringLiteral("my addr"));
    // QLineEdit::setText moves the cursor to the end, so refilling the field from the store after
    // each write would leave it at 7.
    EXPECT_EQ(trigger->cursorPosition(), 3) << "the store's echo does not reset the field";
    EXPECT_EQ(row->snippet().trigger, QStringLiteral("my addr")) << "the list behind the sheet follows";

    auto* category = sheet->findChild<QLineEdit*>(QStringLiteral("categoryField"));
    // Clearing the category is a write of its own, so it stays in the store even after Cancel.
    category->clear();
    click(sheet->findChild<QPushButton*>(QStringLiteral("cancelButton")));
    EXPECT_FALSE(sheet);
    const auto stored = m_snippets.fetch(snippet.id);
    EXPECT_EQ(stored->trigger, QStringLiteral("my addr")) << "Cancel undoes nothing";
    EXPECT_EQ(stored->category, QString());

    // The same row opens a sheet again, now showing the updated snippet.
    click(row->findChild<QPushButton*>(QStringLiteral("editButton")));
    sheet = page.findChild<EditSnippetSheet*>();
    ASSERT_TRUE(sheet);
    // An empty trigger is accepted by Done and written to the store as it is.
    sheet->findChild<QLineEdit*>(QStringLiteral("triggerField"))->clear();
    click(sheet->findChild<QPushButton*>(QStringLiteral("doneButton")));
    EXPECT_FALSE(sheet);
    EXPECT_EQ(m_snippets.fetch(snippet.id)->trigger, QString()) << "Done checks nothing";
}

TEST_F(SnippetsViewTest, RowShowsCategoryAndCountOnlyWhenThereAndKeepsItsButtonsInReach) {
    addSnippet(QStringLiteral("plain"));
    Snippet used = addSnippet(QStringLiteral("used"), QStringLiteral("text"), QStringLiteral("Work"));
    // One use makes this row's usage label read "1x".
    m_snippets.incrementUsageCount(used.id);
    const QString huge = QStringLiteral("x").repeated(10000);
    // A 10000-character trigger, content and category put the row layout under strain.
    addSnippet(huge, huge, huge);
    SnippetsView page(m_snippets);
    show(page, 700, 600);

    // Newest on top: index 0 is the huge snippet, 1 is "used" and 2 is "plain".
    const QList<SnippetRow*> shown = rows(page);
    ASSERT_EQ(shown.size(), 3);
    // Returns a label's text only while it is visible, so a hidden label reads as empty. The label
    // is dereferenced without a null check.
    const auto visibleText = [](SnippetRow* row, const char* name) {
        auto* label = row->findChild<QLabel*>(QString::fromLatin1(name));
        return label->isVisible() ? label->text() : QString();
    };
    EXPECT_EQ(visibleText(shown.at(2), "snippetCategory"), QString());
    EXPECT_EQ(visibleText(shown.at(2), "snippetUsage"), QString());
    EXPECT_EQ(visibleText(shown.at(1), "snippetCategory"), QStringLiteral("Work"));
    EXPECT_EQ(visibleText(shown.at(1), "snippetUsage"), QStringLiteral("1x"));

    auto* viewport = page.findChild<QScrollArea*>(QStringLiteral("snippetList"))->viewport();
    for (SnippetRow* row : shown) {
        auto* remove = row->findChild<QPushButton*>(QStringLiteral("removeButton"));
        // Maps the Remove button's right edge into viewport coordinates. Even for the
        // 10000-character row it must not pass the viewport's width, so long text cannot widen the
        // row.
        const int right = remove->mapTo(viewport, QPoint(remove->width(), 0)).x();
        EXPECT_LE(right, viewport->width())
            << "Remove stays within the list's width for " << row->snippet().trigger.left(10).toStdString();
    }
}

TEST_F(SnippetsViewTest, ANewPageStartsWithAnEmptySearch) {
    addSnippet(QStringLiteral("alpha"));
    addSnippet(QStringLiteral("beta"));
    {
        SnippetsView first(m_snippets);
        show(first);
        // There is no settle() here; the filter has to apply at once, as the next check expects.
        first.findChild<QLineEdit*>(QStringLiteral("searchField"))->setText(QStringLiteral("alp"));
        EXPECT_EQ(triggers(first), QStringList{"alpha"});
    }
    SnippetsView again(m_snippets);
    show(again);
    EXPECT_TRUE(again.findChild<QLineEdit*>(QStringLiteral("searchField"))->text().isEmpty());
    // Both rows are visible again, newest first.
    EXPECT_EQ(triggers(again), (QStringList{"beta", "alpha"}));
}

TEST_F(SnippetsViewTest, RowsAreMadeInBatchesAsTheListScrolls) {
    // Three batches' worth of snippets, so the first batch cannot hold them all.
    const int total = SnippetsView::rowBatch * 3;
    for (int i = 0; i < total; ++i)
        addSnippet(QStringLiteral("snippet %1").arg(i));
    SnippetsView page(m_snippets);
    show(page, 700, 500);
    // Counts every row widget created so far. At least one batch exists up front, but not all of
    // them.
    const qsizetype first = page.findChildren<SnippetRow*>().size();
    EXPECT_GE(first, SnippetsView::rowBatch);
    EXPECT_LT(first, total);

    QScrollBar* bar = page.findChild<QScrollArea*>(QStringLiteral("snippetList"))->verticalScrollBar();
    // Each round scrolls to the bottom so the page can add another batch. The cap of ten rounds
    // ends the loop even if the page never loads more; three batches need only two more loads.
    for (int round = 0; round < 10 && page.findChildren<SnippetRow*>().size() < total; ++round) {
        bar->setValue(bar->maximum());
        settle();
    }
    EXPECT_EQ(page.findChildren<SnippetRow*>().size(), total);
    // The last snippet inserted comes first; if rowBatch were 20, total would be 60 and the top
    // trigger "snippet 59".
    EXPECT_EQ(triggers(page).first(), QStringLiteral("snippet %1").arg(total - 1));
    EXPECT_EQ(triggers(page).last(), QStringLiteral("snippet 0"));
}

} // namespace
} // namespace quorvel
