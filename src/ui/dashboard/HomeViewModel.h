#pragma once

#include "ui/dashboard/HistoryItem.h"

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace quorvel {

/// One day of the history: its label and its records in the given order.
struct DayGroup {
    QString label;
    QList<HistoryItem> items;
};

/// Why the history is not being saved this session, when the store runs in memory.
enum class HistoryStoreProblem { none, heldByAnotherCopy, newerVersion, cannotOpen };

/// The home page's rules, without a display: the greeting's first name, the day labels and the
/// grouping of the history, the empty-state hint and the notice shown when the store is not
/// saving. Time and place are passed in (`now`, the user's time zone and locale), so a page left
/// open follows midnight by asking again with a later `now`.
class HomeViewModel {
public:
    /// The first word of the user's full name (split at single spaces); "there" when that word
    /// is empty (an empty name, or one that begins with a space).
    static QString firstName(const QString& fullName);
    /// "Welcome back, " followed by the first name.
    static QString greeting(const QString& fullName);

    /// "Today", "Yesterday", else the locale's medium date ("Dec 13, 2026" in en_US, "13.12.2026"
    /// in de_DE), for the calendar day of `timestamp` in `timeZone`. A record dated in the future is
    /// labelled with its date.
    static QString dayLabel(const QDateTime& timestamp, const QDateTime& now, const QTimeZone& timeZone,
                            const QLocale& locale);

    /// The label of calendar day `day` when today is `today`.
    static QString labelOfDay(const QDate& day, const QDate& today, const QLocale& locale);

    /// Groups records (newest first) by day label: groups in the order of their first record,
    /// each label once, each group's records in the given order.
    static QList<DayGroup> groupByDay(const QList<HistoryItem>& items, const QDateTime& now,
                                      const QTimeZone& timeZone, const QLocale& locale);

    /// The start of the next calendar day after `now` in `timeZone`, when "Today" moves on.
    static QDateTime nextDayStart(const QDateTime& now, const QTimeZone& timeZone);

    /// "Press <shortcut> to start dictating" for the push-to-talk shortcut's name.
    static QString emptyStateHint(const QString& pushToTalkName);

    /// One line saying that history is not being saved this session and why; empty for `none`.
    static QString storeNotice(HistoryStoreProblem problem);
    /// The page's notice line: the store's notice and the settings' own (`settingsNotice`, empty
    /// when they are saved), one per line; empty when neither has anything to say.
    static QString notices(HistoryStoreProblem problem, const QString& settingsNotice);
};

} // namespace quorvel
