// What only the dashboard's widgets show: the window and its tabs, fresh pages, the history's
// rows and copy, the scratchpad's buttons and saving, and bad input on the home page.
#include "models/ModelContainer.h"
#include "models/TranscriptionRepository.h"
#include "platform/SettingsKeys.h"
#include "platform/UserDefaults.h"
#include "support/VirtualClock.h"
#include "system/HotkeyBindingStore.h"
#include "ui/dashboard/DashboardPages.h"
#include "ui/dashboard/DashboardWindow.h"
#include "ui/dashboard/HistoryListView.h"
#include "ui/dashboard/HomeView.h"
#include "ui/dashboard/ScratchpadView.h"
#include "ui/dashboard/TranscriptionRowView.h"
#include "ui/support/WidgetTest.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>

namespace quorvel {
namespace {

using test::VirtualClock;

// Each test gets a fresh in-memory store, a settings file in its own temporary folder and a
// virtual clock, so pages read the time only from `clock` and a test can move it at will.
class DashboardWidgetsTest : public test::WidgetTest {
protected:
    void SetUp() override {
        // Pins the wall time at 15:30 UTC, so record ages below count back from a known afternoon
        // and adding nine hours later crosses midnight.
        clock.setWallTime(QDateTime(QDate(2026, 12, 15), QTime(15, 30), QTimeZone::utc()));
    }

    // Inserts one record dated `minutesAgo` before the virtual now; a negative value dates it in
    // the future, so -60 * 24 * 7 puts it a week ahead.
    void addRecord(const QString& text, int minutesAgo, std::optional<QString> app = std::nullopt) {
        Transcription record = Transcription::create(text, text, std::nullopt, std::move(app), 3.0);
        // The offset is in seconds, 60 per minute: a record 20 minutes old sits 1200 seconds
        // before the clock's current time.
        record.timestamp = clock.currentDateTimeUtc().addSecs(-60LL * minutesAgo);
        ASSERT_TRUE(store->transcriptions().insert(record));
    }

    // The greeting shows only the first word of the name given here, which is why the empty-state
    // test expects just that word after "Welcome back,".
    HomeView::Services homeServices(HistoryStoreProblem problem = HistoryStoreProblem::none) {
        return {store->transcriptions(), problem, defaults, clock, QStringLiteral("Jordan Avery")};
    }

    // Rows show their copy button on hover, and an enter event sent straight to the widget does
    // that without a real pointer; the local, scene and global points are all the same spot inside
    // it.
    static void hover(QWidget* widget) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QCoreApplication::sendEvent(widget, &enter);
    }

    // Declared before `defaults` because members are built in declaration order, so the folder
    // exists when the settings path is made from it.
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("Quorvel.conf"))};
    std::unique_ptr<ModelContainer> store = ModelContainer::openInMemory();
    VirtualClock clock;
};

TEST_F(DashboardWidgetsTest, WindowStartsOnHomeAndClosingOnlyHides) {
    DashboardWindow window(
        DashboardPages::standardItems({defaults, *store, clock, QStringLiteral("Jordan")}));
    // Closing the dashboard must not end the application, so quit-on-close is off.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Quorvel Dashboard"));
    EXPECT_EQ(window.size(), QSize(900, 700));
    EXPECT_EQ(window.minimumSize(), QSize(800, 600));
    EXPECT_FALSE(window.testAttribute(Qt::WA_QuitOnClose));
    show(window);
    EXPECT_EQ(window.selectedTab(), SidebarTab::home);
    EXPECT_EQ(window.currentPage()->objectName(), QStringLiteral("homePage"));
    // close() is accepted but only hides the window, and showing it again finds the same home page
    // rather than a new selection.
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(window.isVisible());
    window.show();
    EXPECT_EQ(window.currentPage()->objectName(), QStringLiteral("homePage"));
}

// Drags the edge between the sidebar and the page by `dx` pixels, as a mouse would.
void dragSplit(QSplitter* split, int dx) {
    // Handle 1 is the one between the sidebar and the page; a splitter never shows its handle 0.
    QSplitterHandle* handle = split->handle(1);
    // Pressing at the handle's centre makes sure the grab lands on it.
    const QPoint from(handle->width() / 2, handle->height() / 2);
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
        // Each event carries the local point and its global equivalent, with the left button as
        // the cause and `buttons` as what is held.
        QMouseEvent event(type, at, handle->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &event);
    };
    // Press, move by `dx`, then release with no button held: the full sequence a splitter needs to
    // commit a drag.
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, from + QPoint(dx, 0), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, from + QPoint(dx, 0), Qt::NoButton);
}

TEST_F(DashboardWidgetsTest, TheSidebarIsASplitTheUserCanWidenAndNarrowTo180) {
    DashboardWindow window(
        DashboardPages::standardItems({defaults, *store, clock, QStringLiteral("Jordan")}));
    show(window);
    QSplitter* split = window.split();
    QWidget* sidebar = split->widget(0);
    // 200 is the width the sidebar starts at.
    EXPECT_EQ(sidebar->width(), 200) << "the ideal width";
    window.resize(1300, 700);
    settle();
    // The window grows by 400 pixels, yet the sidebar stays at 200, so all gained width goes to
    // the page.
    EXPECT_EQ(sidebar->width(), 200) << "the page takes what the window gains";

    // Qt widens the one-pixel edge's grab area, so a drag lands within a few pixels.
    dragSplit(split, 300);
    // From about 200, a 300-pixel drag lands near 500; nothing caps the sidebar's width.
    EXPECT_NEAR(sidebar->width(), 500, 5) << "no maximum of its own";
    dragSplit(split, -300);
    EXPECT_NEAR(sidebar->width(), 200, 5);
    dragSplit(split, -20);
    // 200 minus 20 hits the 180 minimum exactly, so this check needs no tolerance.
    EXPECT_EQ(sidebar->width(), 180) << "never narrower than 180 while shown";
    // A sidebar dragged shut would leave only a one-pixel edge to find it again by.
    dragSplit(split, -170);
    // From 180, a further -170 would ask for 10 pixels; the splitter's own sizes still report 180
    // and the sidebar stays shown instead of collapsing.
    EXPECT_EQ(split->sizes().constFirst(), 180) << "dragging towards the edge stops at 180";
    EXPECT_TRUE(sidebar->isVisible());
}

TEST_F(DashboardWidgetsTest, SidebarSelectsTabsAndReselectingBuildsAFreshPage) {
    // Counts how often each tab's page factory runs, which is how the test tells a kept page from
    // a rebuilt one.
    std::map<SidebarTab, int> built;
    QList<DashboardPageItem> items;
    for (const SidebarTab tab : allSidebarTabs) {
        // `built` is captured by reference and `tab` by value, so every factory counts into the
        // same map under its own tab.
        items << DashboardPageItem::make(tab, [&built, tab](const DashboardPageContext&) {
            ++built[tab];
            auto page = std::make_unique<QWidget>();
            // Each page is named after its tab's raw value, so the current page and any leftover
            // can be found by name, such as "Scratchpad" and "Help" below.
            page->setObjectName(SidebarTabs::rawValue(tab));
            return page;
        });
    }
    DashboardWindow window(items);
    show(window);
    // Showing the window builds only the home page, once.
    EXPECT_EQ(built[SidebarTab::home], 1);

    auto* scratchpad = window.findChild<QAbstractButton*>(QStringLiteral("sidebarScratchpad"));
    ASSERT_NE(scratchpad, nullptr);
    // Beside the title, not on it: the whole padded row is the target.
    QTest::mouseClick(scratchpad, Qt::LeftButton, {},
                      QPoint(scratchpad->width() - 8, scratchpad->height() / 2));
    EXPECT_EQ(window.selectedTab(), SidebarTab::scratchpad);
    EXPECT_EQ(window.currentPage()->objectName(), QStringLiteral("Scratchpad"));
    // A second click on the tab already shown keeps its page, so the count stays at 1.
    QTest::mouseClick(scratchpad, Qt::LeftButton);
    EXPECT_EQ(built[SidebarTab::scratchpad], 1) << "clicking the shown tab keeps its page";

    auto* help = window.findChild<QAbstractButton*>(QStringLiteral("sidebarHelp"));
    ASSERT_NE(help, nullptr);
    QTest::mouseClick(help, Qt::LeftButton);
    EXPECT_EQ(window.selectedTab(), SidebarTab::help);
    // Selecting in code takes the same path as a click; scratchpad was left for help, so its page
    // is built a second time.
    window.selectTab(SidebarTab::scratchpad);
    EXPECT_EQ(built[SidebarTab::scratchpad], 2) << "a tab selected again gets a new page";
    // Settling first lets pending events run before the check that the help page left no widget
    // behind.
    settle();
    EXPECT_EQ(window.findChildren<QWidget*>(QStringLiteral("Help")).size(), 0) << "the old page is gone";
}

TEST_F(DashboardWidgetsTest, StartNowSelectsTheStyleTab) {
    DashboardWindow window(
        DashboardPages::standardItems({defaults, *store, clock, QStringLiteral("Jordan")}));
    show(window);
    auto* start = window.findChild<QPushButton*>(QStringLiteral("startNowButton"));
    ASSERT_NE(start, nullptr);
    // The Start now button sits on the standard home page, and its click changes the window's
    // selected tab, not just the page shown.
    QTest::mouseClick(start, Qt::LeftButton);
    settle();
    EXPECT_EQ(window.selectedTab(), SidebarTab::style);
    EXPECT_EQ(window.currentPage()->objectName(), QStringLiteral("styleView"));
}

TEST_F(DashboardWidgetsTest, HomeShowsEmptyStateWithTheCurrentShortcut) {
    HomeView page(homeServices());
    show(page);
    // An empty store shows the empty state and zero days, and no store notice appears since the
    // problem is none.
    EXPECT_TRUE(page.findChild<QWidget*>(QStringLiteral("emptyState"))->isVisible());
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("emptyHint"))->text(),
              QStringLiteral("Press Alt to start dictating"));
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("statsDays"))->text(), QStringLiteral("0"));
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("greeting"))->text(),
              QStringLiteral("Welcome back, Jordan"));
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("storeNotice")), nullptr);

    HotkeyBindingStore bindings = HotkeyBindingStore::defaults();
    // Replaces the push-to-talk binding with one config whose display text spells Control and
    // Option; the hint shows them as Ctrl and Alt.
    bindings.bindings[HotkeyAction::pushToTalk].configs = {
        {2, HotkeyConfiguration::controlFlag | HotkeyConfiguration::optionFlag,
         QStringLiteral("Control + Option + D")}};
    // Saving into the same settings the page reads is enough: the hint changes without rebuilding
    // the page.
    bindings.save(defaults);
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("emptyHint"))->text(),
              QStringLiteral("Press Ctrl + Alt + D to start dictating"));
}

TEST_F(DashboardWidgetsTest, HomeShowsAScrollBarOnlyWhenTheHistoryScrolls) {
    HomeView page(homeServices());
    show(page);
    EXPECT_FALSE(page.verticalScrollBar()->isVisible()) << "an empty history fits";
    for (int i = 0; i < 40; ++i)
        addRecord(QStringLiteral("record %1").arg(i), 10 + i);
    // Rows come after the store's change is handled, so the test waits for at least 20 rather than
    // checking at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page.findChildren<TranscriptionRowView*>().size() >= 20; }));
    settle();
    EXPECT_TRUE(page.verticalScrollBar()->isVisible());
}

TEST_F(DashboardWidgetsTest, HomeGroupsRowsFollowsTheStoreAndMidnight) {
    addRecord(QStringLiteral("today one"), 10, QStringLiteral("Mail"));
    addRecord(QStringLiteral("today two"), 20);
    // 60 * 24 * 3 minutes is 72 hours before 15:30, a day three back from today, giving a second
    // day group.
    addRecord(QStringLiteral("three days ago"), 60 * 24 * 3);
    HomeView page(homeServices());
    show(page);
    auto labels = [&] {
        QStringList texts;
        for (QLabel* label : page.findChildren<QLabel*>(QStringLiteral("dayLabel")))
            texts << label->text();
        return texts;
    };
    // Groups run newest first; a day other than today or yesterday is labelled by its upper-case
    // date.
    EXPECT_EQ(labels(), (QStringList{QStringLiteral("TODAY"), QStringLiteral("DEC 12, 2026")}));
    EXPECT_EQ(page.findChildren<TranscriptionRowView*>().size(), 3);
    // Days counts distinct days with records: today and the day three back make 2.
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("statsDays"))->text(), QStringLiteral("2"));
    EXPECT_FALSE(page.findChild<QWidget*>(QStringLiteral("emptyState"))->isVisible());

    addRecord(QStringLiteral("just now"), 0);
    settle();
    EXPECT_EQ(page.findChildren<TranscriptionRowView*>().size(), 4) << "the page follows changed()";

    // Past midnight the same records are yesterday's.
    clock.advance(std::chrono::hours(9));
    settle();
    EXPECT_EQ(labels(), (QStringList{QStringLiteral("YESTERDAY"), QStringLiteral("DEC 12, 2026")}));
}

TEST_F(DashboardWidgetsTest, LongHistoryBuildsRowsAsTheUserScrollsAndKeepsThePlace) {
    // Wraps the 500 inserts in one transaction on the store's own connection, so they commit
    // together.
    QSqlDatabase db = QSqlDatabase::database(store->connectionName());
    db.transaction();
    for (int i = 0; i < 500; ++i)
        addRecord(QStringLiteral("record %1").arg(i), i * 30);
    db.commit();
    HomeView page(homeServices());
    show(page, 800, 600);
    auto* history = page.findChild<HistoryListView*>();
    ASSERT_NE(history, nullptr);
    // totalRows counts every record while builtRows counts only the rows made so far.
    EXPECT_EQ(history->totalRows(), 500);
    const int first = history->builtRows();
    EXPECT_LT(first, 120) << "only a few screens of rows at first";
    // Each record "record N" has two words, so 500 * 2 = 1000 words shows as 1.0K; the figure
    // comes from all records, not the built rows.
    EXPECT_EQ(page.findChild<QLabel*>(QStringLiteral("statsWords"))->text(), QStringLiteral("1.0K"))
        << "the statistics count every record";

    page.verticalScrollBar()->setValue(page.verticalScrollBar()->maximum());
    settle();
    // Scrolling to the end makes the list build further rows.
    EXPECT_GT(history->builtRows(), first);

    const int place = page.verticalScrollBar()->value();
    // 5000 * 60 minutes back makes the new record older than all others, so it lands below the
    // view and the scroll value must not move.
    addRecord(QStringLiteral("new"), 5000 * 60);
    settle();
    EXPECT_EQ(page.verticalScrollBar()->value(), place);
}

TEST_F(DashboardWidgetsTest, BadRecordsStillShowAndCopyWhole) {
    // 20000 repeats of a five-character word give a 100000-character record.
    const QString huge = QStringLiteral("long ").repeated(20000);
    addRecord(huge, 1);
    addRecord(
        QStringLiteral(
            "\U0001F469\u200D\U0001F4BB e\u0301 \u05E9\u05DC\u05D5\u05DD \u0645\u0631\u062D\u0628\u0627"),
        2);
    // An empty text and, next, a time a week ahead are also rows the page must show.
    addRecord(QString(), 3);
    addRecord(QStringLiteral("from the future"), -60 * 24 * 7);
    HomeView page(homeServices());
    show(page);
    const auto rows = page.findChildren<TranscriptionRowView*>();
    ASSERT_EQ(rows.size(), 4);
    TranscriptionRowView* longRow = nullptr;
    for (TranscriptionRowView* row : rows) {
        // No row shows more than three lines, however long or odd its text.
        EXPECT_LE(row->visibleLines().size(), 3);
        if (row->item().processedText == huge)
            longRow = row;
    }
    ASSERT_NE(longRow, nullptr);
    // The long row's last visible line ends in U+2026, the ellipsis, showing its text was cut.
    EXPECT_TRUE(longRow->visibleLines().last().endsWith(QChar(0x2026)));

    // Seeding the clipboard first means a copy that did nothing would be caught.
    QGuiApplication::clipboard()->setText(QStringLiteral("earlier"));
    hover(longRow);
    auto* copy = longRow->findChild<QToolButton*>(QStringLiteral("copyButton"));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->isVisible());
    QTest::mouseClick(copy, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), huge);
    // The copy puts the whole record, not the cut lines, on the clipboard as plain text only.
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->formats(), QStringList{QStringLiteral("text/plain")});
    EXPECT_TRUE(longRow->isCopied());
    // The copied state is also set as a property on the button, where a style sheet can match it.
    EXPECT_TRUE(copy->property("copied").toBool());
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(longRow, &leave);
    EXPECT_FALSE(copy->isVisible());
    // Leaving hides the button, while its size stays fixed at 24 by 24.
    EXPECT_EQ(copy->size(), QSize(24, 24));
}

TEST_F(DashboardWidgetsTest, RowTimesAreTheLocaleShortTimeWithoutSeconds) {
    // Saved so the default locale is restored before the checks, keeping a failed check from
    // leaving another locale to later tests.
    const QLocale saved;
    const QDateTime moment(QDate(2026, 12, 12), QTime(2, 3, 3)); // the user's local time
    QLocale::setDefault(QLocale::c());
    const QString withoutLocale = TranscriptionRowView::timeText(moment);
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    const QString german = TranscriptionRowView::timeText(moment);
    QLocale::setDefault(saved);
    // The C locale gives 2:03 with a narrow no-break space before AM; the 3 seconds are dropped in
    // both results.
    EXPECT_EQ(withoutLocale, QString::fromUtf8("2:03\u202FAM"));
    // The German form uses a 24-hour clock with a zero-padded hour.
    EXPECT_EQ(german, QStringLiteral("02:03"));
}

TEST_F(DashboardWidgetsTest, StoreInMemoryShowsWhyAndThePageWorks) {
    addRecord(QStringLiteral("kept only in memory"), 1);
    // The store still works while its problem is reported, so the page shows both the notice and
    // the record.
    HomeView page(homeServices(HistoryStoreProblem::heldByAnotherCopy));
    show(page);
    auto* notice = page.findChild<QLabel*>(QStringLiteral("storeNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->text().contains(QStringLiteral("another copy of Quorvel")));
    EXPECT_EQ(page.findChildren<TranscriptionRowView*>().size(), 1);
}

TEST_F(DashboardWidgetsTest, SettingsThatCannotBeSavedShareTheNoticeLineWithTheirFolder) {
    // A plain file named Quorvel takes the place of the settings folder, so
    // blocked/Quorvel/Quorvel.conf cannot be created under it.
    const QString blocked = folder.filePath(QStringLiteral("blocked/Quorvel"));
    ASSERT_TRUE(QDir().mkpath(folder.filePath(QStringLiteral("blocked"))));
    QFile blocker(blocked);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    UserDefaults unsaved(blocked + QStringLiteral("/Quorvel.conf"));
    // Two problems at once: history that cannot open and settings that cannot be written, with an
    // empty name.
    HomeView page({store->transcriptions(), HistoryStoreProblem::cannotOpen, unsaved, clock, QString()});
    show(page);
    auto* notice = page.findChild<QLabel*>(QStringLiteral("storeNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    const QStringList lines = notice->text().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(0).startsWith(QStringLiteral("History is not being saved")));
    EXPECT_TRUE(lines.at(1).startsWith(QStringLiteral("Settings are not being saved")));
    // The settings line names the blocked folder so the user can find it.
    EXPECT_TRUE(lines.at(1).contains(blocked));
}

TEST_F(DashboardWidgetsTest, ScratchpadButtonsFollowTheTextAndTypingIsSaved) {
    // Held in a unique_ptr so the test can destroy the page and check what its destruction writes.
    auto page = std::make_unique<ScratchpadView>(defaults);
    show(*page, 700, 600);
    auto* editor = page->findChild<QPlainTextEdit*>(QStringLiteral("scratchpadEditor"));
    auto* copy = page->findChild<QPushButton*>(QStringLiteral("scratchpadCopy"));
    auto* clear = page->findChild<QPushButton*>(QStringLiteral("scratchpadClear"));
    auto* count = page->findChild<QLabel*>(QStringLiteral("scratchpadWordCount"));
    ASSERT_TRUE(editor && copy && clear && count);
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_EQ(count->text(), QStringLiteral("0 words"));

    int writes = 0;
    // Counts only writes of the scratchpad key, to show typing does not save on each key.
    QObject::connect(&defaults, &UserDefaults::changed, [&](const QString& key) {
        if (key == SettingsKeys::scratchpadText)
            ++writes;
    });
    // Two spaces enable copy yet count as no words.
    QTest::keyClicks(editor, QStringLiteral("  "));
    EXPECT_TRUE(copy->isEnabled()) << "blanks are text";
    EXPECT_EQ(count->text(), QStringLiteral("0 words"));
    // The no-break space splits words like a space, so "one two" plus "three" counts 3.
    QTest::keyClicks(editor, QStringLiteral("one two\u00A0three"));
    EXPECT_EQ(count->text(), QStringLiteral("3 words"));
    EXPECT_EQ(writes, 0) << "typing is not written at every key";

    QTest::mouseClick(copy, Qt::LeftButton);
    // The clipboard gets the text exactly, leading blanks and no-break space included.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("  one two\u00A0three"));

    // Destroying the page is what writes the typed text into the settings.
    page.reset();
    EXPECT_EQ(defaults.stringValue(SettingsKeys::scratchpadText), QStringLiteral("  one two\u00A0three"))
        << "leaving the page writes what was typed";

    page = std::make_unique<ScratchpadView>(defaults);
    show(*page, 700, 600);
    editor = page->findChild<QPlainTextEdit*>(QStringLiteral("scratchpadEditor"));
    clear = page->findChild<QPushButton*>(QStringLiteral("scratchpadClear"));
    // toRawText keeps the no-break space that toPlainText turns into a plain space, so this checks
    // the text came back exactly.
    EXPECT_EQ(editor->document()->toRawText(), QStringLiteral("  one two\u00A0three"));
    // Clear empties the editor, disables itself and writes the empty text at once.
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_TRUE(editor->toPlainText().isEmpty());
    EXPECT_FALSE(clear->isEnabled());
    EXPECT_EQ(defaults.stringValue(SettingsKeys::scratchpadText), QString());

    // A write from outside the page replaces what the editor shows.
    defaults.setValue(SettingsKeys::scratchpadText, QStringLiteral("from elsewhere"));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("from elsewhere"));

    // Each line is 57 characters and 13 words; 18000 lines make 1,026,000 characters and a count
    // of 13 * 18000 = 234000 words.
    const QString megabyte =
        QStringLiteral("A line of notes with a few words, typed over a long day.\n").repeated(18000);
    defaults.setValue(SettingsKeys::scratchpadText, megabyte);
    EXPECT_EQ(editor->toPlainText().size(), megabyte.size());
    EXPECT_EQ(page->findChild<QLabel*>(QStringLiteral("scratchpadWordCount"))->text(),
              QStringLiteral("%1 words").arg(13 * 18000));
}

} // namespace
} // namespace quorvel
