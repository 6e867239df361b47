#include "platform/DateTimeText.h"

#include <QDateTime>
#include <QTimeZone>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quorvel {

namespace {

enum class Kind { mediumDate, shortTime };

icu::Locale icuLocale(const QLocale& locale) {
    // ICU reads the C and POSIX locales as POSIX English itself; Qt names them "C".
    if (locale.language() == QLocale::C)
        return icu::Locale("en_US_POSIX");
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale result = icu::Locale::forLanguageTag(locale.bcp47Name().toStdString(), status);
    // ICU crashes on a bogus locale: fall back to its root formats.
    if (U_FAILURE(status) || result.isBogus())
        return icu::Locale::getRoot();
    return result;
}

// Formats `moment` (milliseconds since the epoch, read in UTC) with the locale's formatter of
// `kind`; null when ICU has no formatter for it.
std::optional<QString> format(Kind kind, const QLocale& locale, double moment) {
    static std::mutex mutex;
    static std::map<std::pair<int, std::string>, std::unique_ptr<icu::DateFormat>> formatters;
    const icu::Locale where = icuLocale(locale);
    const std::lock_guard lock(mutex);
    auto& formatter = formatters[{int(kind), where.getName()}];
    if (!formatter) {
        formatter.reset(kind == Kind::mediumDate
                            ? icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, where)
                            : icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, where));
        if (!formatter)
            return std::nullopt;
        // The values are wall-clock already: no zone may shift them.
        formatter->setTimeZone(*icu::TimeZone::getGMT());
    }
    icu::UnicodeString text;
    formatter->format(moment, text);
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

double utcMoment(const QDate& date, const QTime& time) {
    return double(QDateTime(date, time, QTimeZone::utc()).toMSecsSinceEpoch());
}

} // namespace

QString DateTimeText::mediumDate(const QDate& date, const QLocale& locale) {
    // Noon, so no calendar reads the moment as another day.
    return format(Kind::mediumDate, locale, utcMoment(date, QTime(12, 0)))
        .value_or(locale.toString(date, QLocale::ShortFormat));
}

QString DateTimeText::shortTime(const QTime& time, const QLocale& locale) {
    return format(Kind::shortTime, locale, utcMoment(QDate(2000, 1, 1), time))
        .value_or(locale.toString(time, QStringLiteral("HH:mm")));
}

} // namespace quorvel
