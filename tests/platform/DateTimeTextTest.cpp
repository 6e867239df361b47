#include "platform/DateTimeText.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

struct LocaleCase {
    const char* locale;
    const char* date;
    const char* time;
};

// ICU writes a narrow no-break space (U+202F) between an English time and its AM/PM.
const LocaleCase localeCases[] = {
    {"en_US", "Dec 12, 2026", "2:03\u202FAM"},
    {"de_DE", "12.12.2026", "02:03"},
    {"fr_FR", "12 déc. 2026", "02:03"},
    {"ja_JP", "2026/12/12", "2:03"},
    // No locale configured: never seconds, never a bare format pattern.
    {"C", "Dec 12, 2026", "2:03\u202FAM"},
};

class DateTimeTextTest : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(DateTimeTextTest, WritesTheMediumDateAndTheShortTimeOfTheLocale) {
    const QLocale locale(QString::fromLatin1(GetParam().locale));
    EXPECT_EQ(DateTimeText::mediumDate(QDate(2026, 12, 12), locale), QString::fromUtf8(GetParam().date));
    EXPECT_EQ(DateTimeText::shortTime(QTime(2, 3, 3), locale), QString::fromUtf8(GetParam().time));
    // A second call is served by the shared formatter and reads the same.
    EXPECT_EQ(DateTimeText::shortTime(QTime(2, 3, 3), locale), QString::fromUtf8(GetParam().time));
}

INSTANTIATE_TEST_SUITE_P(Locales, DateTimeTextTest, ::testing::ValuesIn(localeCases),
                         [](const auto& info) { return std::string(info.param.locale); });

TEST(DateTimeTextEdges, DaysAtTheEndsOfTheCalendarAndMidnight) {
    const QLocale english(QStringLiteral("en_US"));
    EXPECT_EQ(DateTimeText::mediumDate(QDate(1970, 1, 1), english), QStringLiteral("Jan 1, 1970"));
    EXPECT_EQ(DateTimeText::mediumDate(QDate(2028, 2, 29), english), QStringLiteral("Feb 29, 2028"));
    EXPECT_EQ(DateTimeText::shortTime(QTime(0, 0), english), QString::fromUtf8("12:00\u202FAM"));
    EXPECT_EQ(DateTimeText::shortTime(QTime(23, 59, 59), QLocale(QStringLiteral("de_DE"))),
              QStringLiteral("23:59"));
}

} // namespace
} // namespace quorvel
