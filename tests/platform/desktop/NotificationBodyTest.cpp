// The body the notification service gets: cut to a sensible length without splitting a
// character, and escaped only for a service that reads markup.
#include "platform/desktop/FreedesktopNotifications.h"

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

TEST(NotificationBodyTest, IsCutToLengthAndEscapedOnlyForMarkup) {
    const QString longText = QString(300, QLatin1Char('x'));
    const QString cut = FreedesktopNotifications::bodyText(longText, false);
    EXPECT_EQ(cut.size(), FreedesktopNotifications::maxCharacters);
    EXPECT_TRUE(cut.endsWith(QChar(0x2026)));
    EXPECT_EQ(FreedesktopNotifications::bodyText(QStringLiteral("  a & <b> \n"), true),
              QStringLiteral("a &amp; &lt;b&gt;"));
    EXPECT_EQ(FreedesktopNotifications::bodyText(QStringLiteral("a & <b>"), false),
              QStringLiteral("a & <b>"));
    // A family emoji is one character: the cut never splits it.
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467");
    QString emojis;
    for (int i = 0; i < 250; ++i)
        emojis += family;
    const QString emojiCut = FreedesktopNotifications::bodyText(emojis, false);
    EXPECT_TRUE(emojiCut.chopped(1).endsWith(family));
}

} // namespace
} // namespace quorvel::test
