/*
 * Holds the Home page's text and date rules: the greeting, the day labels, the grouping of history
 * items under those labels, the next local midnight, the empty-state hint and the store notices.
 * groupByDay relies on labelOfDay, and dayLabel converts both instants to the given zone before
 * asking labelOfDay.
 */
#include "ui/dashboard/HomeViewModel.h"

#include "platform/DateTimeText.h"
#include "ui/dashboard/LocalCalendar.h"

#include <QHash>
#include <QStringList>

namespace quorvel {

QString HomeViewModel::firstName(const QString& fullName) {
    // Takes the text before the first space; for example, "A B" gives "A". An empty name, or one
    // that starts with a space, gives "there".
    const QString first = fullName.section(QLatin1Char(' '), 0, 0);
    return first.isEmpty() ? QStringLiteral("there") : first;
}

QString HomeViewModel::greeting(const QString& fullName) {
    return QStringLiteral("Welcome back, ") + firstName(fullName);
}

QString HomeViewModel::dayLabel(const QDateTime& timestamp, const QDateTime& now, const QTimeZone& timeZone,
                                const QLocale& locale) {
    return labelOfDay(timestamp.toTimeZone(timeZone).date(), now.toTimeZone(timeZone).date(), locale);
}

QString HomeViewModel::labelOfDay(const QDate& day, const QDate& today, const QLocale& locale) {
    if (day == today)
        return QStringLiteral("Today");
    // Exactly one day earlier is Yesterday; any older date, or one after today, gets the locale's
    // medium date.
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    return DateTimeText::mediumDate(day, locale);
}

QList<DayGroup> HomeViewModel::groupByDay(const QList<HistoryItem>& items, const QDateTime& now,
                                          const QTimeZone& timeZone, const QLocale& locale) {
    QList<DayGroup> groups;
    QHash<QString, qsizetype> indexOfLabel;
    // Records of one day usually come together: remember the last day's label, format each date once.
    QDate lastDay;
    QString lastLabel;
    LocalCalendar calendar(timeZone);
    const QDate today = now.toTimeZone(timeZone).date();
    for (const HistoryItem& item : items) {
        const QDate day = calendar.dateOf(item.timestamp);
        // lastLabel is empty only before the first item, so the first item always gets a label
        // even if its date equals the default QDate.
        if (day != lastDay || lastLabel.isEmpty()) {
            lastDay = day;
            lastLabel = labelOfDay(day, today, locale);
        }
        // Groups are keyed by label, not by date, so items that share a label join the group made
        // for the first of them even when they are not adjacent. Groups keep the order in which
        // they first appear.
        const auto known = indexOfLabel.constFind(lastLabel);
        if (known != indexOfLabel.constEnd()) {
            groups[*known].items.append(item);
            continue;
        }
        indexOfLabel.insert(lastLabel, groups.size());
        groups.append({lastLabel, {item}});
    }
    return groups;
}

QDateTime HomeViewModel::nextDayStart(const QDateTime& now, const QTimeZone& timeZone) {
    const QDate tomorrow = now.toTimeZone(timeZone).date().addDays(1);
    // startOfDay in the zone also covers days that do not begin at 00:00 because of a clock
    // change.
    return tomorrow.startOfDay(timeZone);
}

QString HomeViewModel::emptyStateHint(const QString& pushToTalkName) {
    return QStringLiteral("Press %1 to start dictating").arg(pushToTalkName);
}

QString HomeViewModel::storeNotice(HistoryStoreProblem problem) {
    switch (problem) {
    case HistoryStoreProblem::none:
        return {};
    case HistoryStoreProblem::heldByAnotherCopy:
        return QStringLiteral(
            "History is not being saved this session: another copy of Quorvel is using it.");
    case HistoryStoreProblem::newerVersion:
        return QStringLiteral(
            "History is not being saved this session: it was written by a newer version of Quorvel.");
    case HistoryStoreProblem::cannotOpen:
        return QStringLiteral("History is not being saved this session: its file could not be opened.");
    }
    // Reached only for a value outside the listed enumerators.
    return {};
}

QString HomeViewModel::notices(HistoryStoreProblem problem, const QString& settingsNotice) {
    QStringList lines{storeNotice(problem), settingsNotice};
    // Dropping empty entries means a single notice gets no stray newline, and two empty ones give
    // an empty string.
    lines.removeAll(QString());
    return lines.join(QLatin1Char('\n'));
}

} // namespace quorvel
