#pragma once

#include <QDate>
#include <QLocale>
#include <QString>
#include <QTime>

namespace quorvel {

/// Dates and times written as the user's locale writes them, through ICU's formats: the medium
/// date ("Dec 13, 2026" in en_US, "13.12.2026" in de_DE, "13 déc. 2026" in fr_FR, "2026/12/13" in
/// ja_JP) and the short time, without seconds ("3:07 PM" in en_US, "15:07" in de_DE). The C
/// locale (a system without a configured locale) is written as ICU writes it, in POSIX English.
/// Both take wall-clock values: convert to the user's time zone first.
///
/// Each locale's formatters are made on first use and shared; safe from any thread.
class DateTimeText {
public:
    static QString mediumDate(const QDate& date, const QLocale& locale = QLocale());
    static QString shortTime(const QTime& time, const QLocale& locale = QLocale());
};

} // namespace quorvel
