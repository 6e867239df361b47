// The dashboard's rules without a display: tabs, day grouping across midnight and time zones,
// the greeting, the statistics, the scratchpad's words and saving, the copy button's reset.
#include "ui/dashboard/CopyFeedback.h"
#include "ui/dashboard/HomeViewModel.h"
#include "ui/dashboard/ScratchpadModel.h"
#include "ui/dashboard/SidebarTab.h"
#include "ui/dashboard/StatsBarModel.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvel {
namespace {

// Builds an instant in UTC, so the expected days and labels do not depend on the machine's own
// time zone.
QDateTime utc(int y, int mo, int d, int h, int mi) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi), QTimeZone::utc());
}

// Each record gets a fresh id, so tests can tell records with equal times apart by id. Words and
// seconds default to zero for tests that only need a timestamp.
HistoryItem item(const QDateTime& timestamp, qint64 words = 0, double seconds = 0) {
    return {QUuid::createUuid(), QStringLiteral("text"), timestamp, std::nullopt, words, seconds};
}

// Matching is exact: a different case, a trailing space or an empty string yields no tab.
TEST(SidebarTab, FromRawMatchesTitlesExactly) {
    const struct {
        const char* raw;
        std::optional<SidebarTab> tab;
    } cases[] = {{"Home", SidebarTab::home},  {"Scratchpad", SidebarTab::scratchpad},
                 {"Help", SidebarTab::help},  {"Settings", SidebarTab::settings},
                 {"home", std::nullopt},      {"HOME", std::nullopt},
                 {"Home ", std::nullopt},     {"", std::nullopt},
                 {"scratchpad", std::nullopt}};
    for (const auto& c : cases)
        EXPECT_EQ(SidebarTabs::fromRaw(QString::fromLatin1(c.raw)), c.tab) << c.raw;
    // Every tab's raw value must parse back to the same tab.
    for (const SidebarTab tab : allSidebarTabs)
        EXPECT_EQ(SidebarTabs::fromRaw(SidebarTabs::rawValue(tab)), tab);
    EXPECT_EQ(SidebarTabs::symbol(SidebarTab::help), QStringLiteral("questionmark.circle"));
    EXPECT_EQ(SidebarTabs::group(SidebarTab::settings), SidebarGroup::bottom);
    EXPECT_EQ(SidebarTabs::group(SidebarTab::scratchpad), SidebarGroup::main);
}

// Only a plain space separates names. A leading space leaves an empty first part, which falls back
// to "there". A tab is not a separator, so "Zoë\tMay" stays whole. A double space still yields the
// part before it.
TEST(HomeViewModel, FirstNameFromTheFullName) {
    const struct {
        const char* full;
        const char* first;
    } cases[] = {{"Jordan Avery", "Jordan"}, {"Jordan", "Jordan"},  {"", "there"},
                 {" Jordan", "there"},       {"Ana  Lucía", "Ana"}, {"Zoë\tMay", "Zoë\tMay"}};
    for (const auto& c : cases)
        EXPECT_EQ(HomeViewModel::firstName(QString::fromUtf8(c.full)), QString::fromUtf8(c.first)) << c.full;
    EXPECT_EQ(HomeViewModel::greeting(QStringLiteral("Jordan Avery")),
              QStringLiteral("Welcome back, Jordan"));
}

// The clock stands at 15 Dec 15:30 UTC. The future 20 Dec record gets a date label and leads
// because it comes first. 10:00 and 00:01 on the 15th form Today, 23:59 on the 14th is Yesterday,
// and both 13 Dec records join one group even though the 12 Dec record lies between them.
TEST(HomeViewModel, GroupsByLocalDayInOrderOfFirstRecord) {
    const QTimeZone utcZone = QTimeZone::utc();
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QDateTime now = utc(2026, 12, 15, 15, 30);
    const QList<HistoryItem> items{item(utc(2026, 12, 20, 9, 0)),  item(utc(2026, 12, 15, 10, 0)),
                                   item(utc(2026, 12, 15, 0, 1)),  item(utc(2026, 12, 14, 23, 59)),
                                   item(utc(2026, 12, 13, 12, 0)), item(utc(2026, 12, 12, 8, 0)),
                                   item(utc(2026, 12, 13, 7, 0))};
    const QList<DayGroup> groups = HomeViewModel::groupByDay(items, now, utcZone, english);
    std::vector<std::pair<QString, qsizetype>> shape;
    for (const DayGroup& group : groups)
        shape.emplace_back(group.label, group.items.size());
    const std::vector<std::pair<QString, qsizetype>> expected{{QStringLiteral("Dec 20, 2026"), 1},
                                                              {QStringLiteral("Today"), 2},
                                                              {QStringLiteral("Yesterday"), 1},
                                                              {QStringLiteral("Dec 13, 2026"), 2},
                                                              {QStringLiteral("Dec 12, 2026"), 1}};
    EXPECT_EQ(shape, expected);
    // Group 3 is the 13 Dec group, and its second entry must be the last record given, not one
    // sorted by time.
    EXPECT_EQ(groups[3].items[1].id, items[6].id) << "a day's records keep the given order";
}

TEST(HomeViewModel, DaysFollowTheTimeZoneAndMidnight) {
    const QTimeZone berlin("Europe/Berlin");
    const QTimeZone newYork("America/New_York");
    ASSERT_TRUE(berlin.isValid() && newYork.isValid());
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // 23:30 UTC on 14 December is already 15 December in Berlin, still the 14th in New York.
    const QDateTime now = utc(2026, 12, 14, 23, 30);
    const QDateTime record = utc(2026, 12, 14, 22, 50); // 23:50 in Berlin, 17:50 in New York
    EXPECT_EQ(HomeViewModel::dayLabel(record, now, berlin, english), QStringLiteral("Yesterday"));
    EXPECT_EQ(HomeViewModel::dayLabel(record, now, newYork, english), QStringLiteral("Today"));
    EXPECT_EQ(HomeViewModel::dayLabel(record, now.addDays(2), newYork, english),
              QStringLiteral("Dec 14, 2026"));
    EXPECT_EQ(HomeViewModel::dayLabel(record, now.addDays(2), newYork, QLocale(QStringLiteral("de_DE"))),
              QStringLiteral("14.12.2026"))
        << "the locale's own medium date";

    // In Berlin, now is 00:30 on 15 Dec at UTC+1, so the next midnight is 16 Dec 00:00, which is
    // 23:00 UTC. In New York it is 18:30 on 14 Dec at UTC−5, so the next midnight is 05:00 UTC on
    // the 15th.
    EXPECT_EQ(HomeViewModel::nextDayStart(now, berlin), utc(2026, 12, 15, 23, 0));
    EXPECT_EQ(HomeViewModel::nextDayStart(now, newYork), utc(2026, 12, 15, 5, 0));
    // Across the spring change in Berlin, days still start at local midnight.
    const QDateTime march = utc(2026, 3, 29, 12, 0);
    // 12:00 UTC is 14:00 in Berlin at UTC+2, and local midnight on 30 Mar is 22:00 UTC on the
    // 29th.
    EXPECT_EQ(HomeViewModel::nextDayStart(march, berlin), utc(2026, 3, 29, 22, 0));

    // The grouping uses the same days as the single label, on both sides of a summer-time change.
    const QList<HistoryItem> items{item(utc(2026, 3, 29, 22, 30)), item(utc(2026, 3, 29, 21, 30)),
                                   item(utc(2026, 3, 28, 23, 30)), item(utc(2026, 3, 28, 22, 30))};
    const QDateTime after = utc(2026, 3, 30, 12, 0);
    // At 14:00 on 30 Mar in Berlin, 22:30 UTC on the 29th is 00:30 today. 21:30 UTC on the 29th is
    // 23:30 yesterday. 23:30 UTC on the 28th is 00:30 on the 29th, before the change, so it is
    // also yesterday. 22:30 UTC on the 28th falls on the 28th.
    const QList<DayGroup> groups = HomeViewModel::groupByDay(items, after, berlin, english);
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0].label, QStringLiteral("Today"));
    EXPECT_EQ(groups[1].label, QStringLiteral("Yesterday"));
    EXPECT_EQ(groups[1].items.size(), 2);
    EXPECT_EQ(groups[2].label, QStringLiteral("Mar 28, 2026"));
}

// The notice is empty only when there is no problem, and each listed problem shares the same
// opening sentence.
TEST(HomeViewModel, HintsAndNotices) {
    EXPECT_EQ(HomeViewModel::emptyStateHint(QStringLiteral("Alt")),
              QStringLiteral("Press Alt to start dictating"));
    EXPECT_TRUE(HomeViewModel::storeNotice(HistoryStoreProblem::none).isEmpty());
    for (const auto problem : {HistoryStoreProblem::heldByAnotherCopy, HistoryStoreProblem::newerVersion,
                               HistoryStoreProblem::cannotOpen})
        EXPECT_TRUE(HomeViewModel::storeNotice(problem).startsWith(
            QStringLiteral("History is not being saved this session: ")));
}

// Days are counted by calendar date in the given zone. Here 14 Dec 23:59 and three times on the
// 15th make two days. 150 words over 120 seconds gives 150 / 2 minutes = 75.
TEST(StatsBarModel, CountsDaysWordsAndSpeed) {
    const QTimeZone utcZone = QTimeZone::utc();
    const StatsBarModel empty({}, utcZone);
    EXPECT_EQ(empty.dayCount(), 0);
    EXPECT_EQ(empty.totalWords(), 0);
    EXPECT_EQ(empty.wordsPerMinute(), 0);
    EXPECT_EQ(empty.formattedWordCount(), QStringLiteral("0"));

    const StatsBarModel days({item(utc(2026, 12, 14, 23, 59), 50, 40), item(utc(2026, 12, 15, 0, 1), 50, 20),
                              item(utc(2026, 12, 15, 8, 0), 25, 30), item(utc(2026, 12, 15, 18, 0), 25, 30)},
                             utcZone);
    EXPECT_EQ(days.dayCount(), 2);
    EXPECT_EQ(days.totalWords(), 150);
    EXPECT_EQ(days.wordsPerMinute(), 75);
    // Records without a duration (a session's whole text after its pieces, older records) count
    // words but not towards the speed, so no word is counted twice and none without its time.
    const StatsBarModel pieces({item(utc(2026, 12, 15, 8, 0), 30, 20), item(utc(2026, 12, 15, 8, 1), 30, 20),
                                item(utc(2026, 12, 15, 8, 1), 60, 0)},
                               utcZone);
    // The untimed record adds 60 words to the total but nothing to the speed. The 60 timed words
    // over 40 seconds give 60 / (40 / 60) = 90.
    EXPECT_EQ(pieces.totalWords(), 120);
    EXPECT_EQ(pieces.wordsPerMinute(), 90);
    // The same instants are one day apart in Berlin only for the first two.
    EXPECT_EQ(
        StatsBarModel({item(utc(2026, 12, 14, 22, 30)), item(utc(2026, 12, 14, 23, 30))}, utcZone).dayCount(),
        1);
    // In Berlin, 22:30 UTC is 23:30 on the 14th and 23:30 UTC is 00:30 on the 15th, so there are
    // two days; in UTC both fall on the 14th.
    EXPECT_EQ(StatsBarModel({item(utc(2026, 12, 14, 22, 30)), item(utc(2026, 12, 14, 23, 30))},
                            QTimeZone("Europe/Berlin"))
                  .dayCount(),
              2);

    // Zero seconds or zero words give 0. 133.3 gives 133, while both 0.5 and 1.5 round up, so
    // halves go up. A speed too large for qint64 is held at its maximum.
    const struct {
        qint64 words;
        double seconds;
        qint64 wpm;
    } speeds[] = {{150, 120, 75},
                  {100, 45, 133},
                  {100, 0, 0},
                  {0, 60, 0},
                  {1, 120, 1},
                  {3, 120, 2},
                  {5, 1e-300, std::numeric_limits<qint64>::max()}};
    for (const auto& c : speeds)
        EXPECT_EQ(StatsBarModel::wordsPerMinute(c.words, c.seconds), c.wpm) << c.words << " " << c.seconds;
}

// A German default would write a decimal comma, so the format must not follow the default locale.
// The old default is saved first, and it is put back afterwards because the setting is
// process-wide.
TEST(StatsBarModel, WordCountFormatIgnoresTheLocale) {
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const struct {
        qint64 words;
        const char* text;
    } cases[] = {{0, "0"},         {999, "999"},      {1000, "1.0K"},       {1050, "1.1K"},
                 {12345, "12.3K"}, {99999, "100.0K"}, {1000000, "1000.0K"}, {123456789, "123456.8K"}};
    // Below 1000 the count is printed whole. From 1000 it is divided by 1000 and shown with one
    // decimal and a K, with no larger unit: 1000000 gives 1000.0K, and 99999 rounds to 100.0K.
    for (const auto& c : cases)
        EXPECT_EQ(StatsBarModel::formatWordCount(c.words), QString::fromLatin1(c.text)) << c.words;
    // The checks above do not stop the test on failure, so this restore always runs.
    QLocale::setDefault(previous);
}

TEST(ScratchpadModel, CountsWordsBetweenAnyWhiteSpace) {
    const struct {
        QString text;
        qsizetype words;
    } cases[] = {
        {QString(), 0},
        {QStringLiteral("   \t\n "), 0},
        {QStringLiteral("one  two\nthree "), 3},
        {QStringLiteral("no\u00A0break\u202Fnarrow\u3000wide"), 4},
        {QStringLiteral("line\u2028sep\u0085next"), 3},
        {QStringLiteral("zero\u200Bwidth"), 1},
        {QStringLiteral("\U0001F600 emoji"), 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScratchpadModel::wordCount(c.text), c.words) << c.text.toStdString();
    // The text has no singular form; one word still reads "words".
    EXPECT_EQ(ScratchpadModel::wordCountText(1), QStringLiteral("1 words"));
}

// The fake scheduler keeps each delay and callback without running them, so the test decides when
// a pending save fires.
TEST(ScratchpadModel, SavesAtMostEveryHalfSecondAndOnFlush) {
    std::vector<std::pair<std::chrono::milliseconds, std::function<void()>>> scheduled;
    QStringList stored;
    ScratchpadModel model(
        QStringLiteral("kept"), [&](auto delay, auto fn) { scheduled.emplace_back(delay, std::move(fn)); },
        [&](const QString& text) { stored << text; });
    EXPECT_TRUE(model.canCopyOrClear());
    model.edit(QStringLiteral("kept a"));
    model.edit(QStringLiteral("kept ab"));
    // The second edit arrives while a save is pending, so it schedules nothing new; the pending
    // save writes whatever text is newest when it fires.
    ASSERT_EQ(scheduled.size(), 1u) << "one write for a burst of typing";
    EXPECT_EQ(scheduled[0].first, std::chrono::milliseconds(500));
    EXPECT_TRUE(stored.isEmpty());
    scheduled[0].second();
    EXPECT_EQ(stored, QStringList{QStringLiteral("kept ab")});

    // Flush writes at once. A second flush with nothing new writes nothing, and the timer left
    // from this edit finds nothing to save when it finally fires.
    model.edit(QStringLiteral("kept abc"));
    model.flush();
    EXPECT_EQ(stored.last(), QStringLiteral("kept abc"));
    model.flush();
    EXPECT_EQ(stored.size(), 2) << "nothing unsaved, nothing written";
    scheduled.back().second();
    EXPECT_EQ(stored.size(), 2);

    // Clearing writes the empty text at once rather than waiting for the timer.
    model.clear();
    EXPECT_EQ(stored.last(), QString());
    EXPECT_FALSE(model.canCopyOrClear());
    model.edit(QStringLiteral(" "));
    EXPECT_TRUE(model.canCopyOrClear()) << "blanks are not empty";
    // Text taken from the store replaces the current text without counting as an unsaved change.
    model.replaceFromStore(QStringLiteral("from elsewhere"));
    EXPECT_FALSE(model.hasUnsavedText());
    EXPECT_EQ(model.text(), QStringLiteral("from elsewhere"));
}

// Each click schedules a 1500 ms reset of its own. The first reset clears the mark although a
// later click is still pending, and the second reset finds it already cleared. Only real changes
// are reported, so the repeated click and the second reset add nothing to the changes list.
TEST(CopyFeedback, EachClickSchedulesItsOwnReset) {
    std::vector<std::function<void()>> resets;
    std::vector<bool> changes;
    CopyFeedback feedback(
        [&](auto delay, auto fn) {
            EXPECT_EQ(delay, std::chrono::milliseconds(1500));
            resets.push_back(std::move(fn));
        },
        [&](bool copied) { changes.push_back(copied); });
    EXPECT_FALSE(feedback.copied());
    feedback.clicked();
    feedback.clicked();
    EXPECT_TRUE(feedback.copied());
    ASSERT_EQ(resets.size(), 2u);
    resets[0]();
    EXPECT_FALSE(feedback.copied()) << "the first click's reset clears the mark";
    resets[1]();
    EXPECT_FALSE(feedback.copied());
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));
}

} // namespace
} // namespace quorvel
