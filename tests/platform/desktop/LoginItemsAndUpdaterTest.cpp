// The autostart entry behind "Launch at login" on real files, and the update-check stand-in.
#include "platform/desktop/FeedUpdater.h"
#include "platform/desktop/XdgAutostartLoginItems.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace quorvel {
namespace {

// Each test gets a temporary folder holding autostart/quorvel.desktop as the entry and
// shared.desktop outside it as a link target; items manages the entry for a fixed program path.
class XdgAutostartTest : public ::testing::Test {
protected:
    // The autostart folder exists by default; one test removes it to check that turning on makes
    // it again.
    void SetUp() override { QDir().mkpath(dir.filePath(QStringLiteral("autostart"))); }

    static void write(const QString& path, const QByteArray& text) {
        QFile file(path);
        // ASSERT inside a helper only returns from the helper, not from the test.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QString entry = dir.filePath(QStringLiteral("autostart/quorvel.desktop"));
    QString elsewhere = dir.filePath(QStringLiteral("shared.desktop"));
    XdgAutostartLoginItems items{entry, QStringLiteral("/opt/Quorvel/bin/quorvel")};
};

// Every case gets its own temporary folder, so links and folders made by one case cannot affect
// the next; the fixture's items is not used here.
TEST_F(XdgAutostartTest, OnMeansAReadableEntryThatIsNotSwitchedOff) {
    const struct {
        const char* name;
        std::function<void(const QString& entry, const QString& elsewhere)> make;
        bool on;
    } cases[] = {
        {"no entry", [](const QString&, const QString&) {}, false},
        {"an entry", [](const QString& e, const QString&) { write(e, "[Desktop Entry]\nExec=quorvel\n"); },
         true},
        {"Hidden=true",
         [](const QString& e, const QString&) { write(e, "[Desktop Entry]\nExec=q\nHidden=true\n"); }, false},
        {"GNOME's switch off",
         [](const QString& e, const QString&) {
             write(e, "[Desktop Entry]\nExec=q\nX-GNOME-Autostart-enabled=false\n");
         },
         false},
        {"Hidden=true in another group only",
         [](const QString& e, const QString&) {
             // Hidden=true only counts inside the [Desktop Entry] group.
             write(e, "[Desktop Entry]\nExec=q\n[Desktop Action x]\nHidden=true\n");
         },
         true},
        {"a link to a running entry",
         [](const QString& e, const QString& other) {
             write(other, "[Desktop Entry]\nExec=quorvel\n");
             // The entry is read through the link, so a link to a readable entry counts as on.
             QFile::link(other, e);
         },
         true},
        {"a dangling link", [](const QString& e, const QString& other) { QFile::link(other, e); }, false},
        {"a folder in its place", [](const QString& e, const QString&) { QDir().mkpath(e); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir fresh;
        const QString path = fresh.filePath(QStringLiteral("quorvel.desktop"));
        c.make(path, fresh.filePath(QStringLiteral("other.desktop")));
        EXPECT_EQ(XdgAutostartLoginItems(path, QStringLiteral("/usr/bin/quorvel")).isEnabled(), c.on);
    }
}

TEST_F(XdgAutostartTest, AnUnreadableEntryIsOffAndLeftAlone) {
    // Root reads files regardless of their permissions, so the entry would still be readable.
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    write(entry, "[Desktop Entry]\nExec=quorvel\n");
    // Empty permissions leave nobody able to read the entry.
    QFile::setPermissions(entry, QFileDevice::Permissions());
    EXPECT_FALSE(items.isEnabled());
    // nullopt means success: turning off an unreadable entry reports no failure and keeps the
    // file.
    EXPECT_EQ(items.setEnabled(false), std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(entry));
}

TEST_F(XdgAutostartTest, TurningOnWritesAnEntryThatStartsTheProgramAndOffRemovesIt) {
    QDir(dir.filePath(QStringLiteral("autostart"))).removeRecursively();
    EXPECT_EQ(items.setEnabled(true), std::nullopt) << "the autostart folder is made when missing";
    EXPECT_TRUE(items.isEnabled());
    const QByteArray text = read(entry);
    EXPECT_TRUE(text.startsWith("[Desktop Entry]\n"));
    EXPECT_TRUE(text.contains("\nType=Application\n"));
    // The program path goes after Exec= in double quotes.
    EXPECT_TRUE(text.contains("\nExec=\"/opt/Quorvel/bin/quorvel\"\n")) << text.toStdString();
    // Turning on twice leaves the file byte for byte the same.
    EXPECT_EQ(items.setEnabled(true), std::nullopt);
    EXPECT_EQ(read(entry), text);

    EXPECT_EQ(items.setEnabled(false), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(entry));
    // Turning off when no entry exists also succeeds.
    EXPECT_EQ(items.setEnabled(false), std::nullopt);
}

TEST_F(XdgAutostartTest, ALinkIsReplacedOrRemovedButItsTargetNeverTouched) {
    const QByteArray hidden = "[Desktop Entry]\nExec=other\nHidden=true\n";
    write(elsewhere, hidden);
    ASSERT_TRUE(QFile::link(elsewhere, entry));
    EXPECT_EQ(items.setEnabled(true), std::nullopt);
    // Turning on puts a regular file where the link was and writes nothing through it, so the
    // target keeps its Hidden=true.
    EXPECT_FALSE(QFileInfo(entry).isSymLink());
    EXPECT_TRUE(items.isEnabled());
    EXPECT_EQ(read(elsewhere), hidden);

    const QByteArray running = "[Desktop Entry]\nExec=quorvel\n";
    write(elsewhere, running);
    QFile::remove(entry);
    ASSERT_TRUE(QFile::link(elsewhere, entry));
    // Turning off removes the link itself; the running entry it pointed to stays.
    EXPECT_EQ(items.setEnabled(false), std::nullopt);
    EXPECT_FALSE(QFileInfo(entry).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(entry));
    EXPECT_EQ(read(elsewhere), running);
}

TEST_F(XdgAutostartTest, TurningOffLeavesAnEntryThatIsAlreadyOffAlone) {
    // A hidden entry may be what keeps a system-wide one from starting.
    const QByteArray hidden = "[Desktop Entry]\nHidden=true\n";
    write(entry, hidden);
    EXPECT_EQ(items.setEnabled(false), std::nullopt);
    EXPECT_EQ(read(entry), hidden);
}

TEST_F(XdgAutostartTest, WhatCannotBeWrittenIsSaidInOneLine) {
    // A folder where the file should go makes the write fail with a message.
    QDir().mkpath(entry); // a folder where the entry would go
    const std::optional<QString> failure = items.setEnabled(true);
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->startsWith(QStringLiteral("Could not write the autostart entry")))
        << failure->toStdString();

    // A program path with a line break is refused, and no entry file appears.
    XdgAutostartLoginItems lineBreak(dir.filePath(QStringLiteral("other/quorvel.desktop")),
                                     QStringLiteral("/tmp/evil\nExec=rm"));
    EXPECT_TRUE(lineBreak.setEnabled(true).has_value());
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(QStringLiteral("other/quorvel.desktop"))));
}

TEST(XdgAutostartExec, TheProgramIsOneQuotedArgumentWithItsSpecialCharactersEscaped) {
    const struct {
        QString program;
        QString exec;
    } cases[] = {
        {QStringLiteral("/usr/bin/quorvel"), QStringLiteral("\"/usr/bin/quorvel\"")},
        {QStringLiteral("/home/a b/quorvel"), QStringLiteral("\"/home/a b/quorvel\"")},
        {QStringLiteral("/x/$HOME`id`"), QStringLiteral("\"/x/\\\\$HOME\\\\`id\\\\`\"")},
        {QStringLiteral("/x/\"q\""), QStringLiteral("\"/x/\\\\\"q\\\\\"\"")},
        {QStringLiteral("/x/back\\slash"), QStringLiteral("\"/x/back\\\\\\\\slash\"")},
        {QStringLiteral("/x/100%"), QStringLiteral("\"/x/100%%\"")},
    };
    // The expected values are C++ literals: each $, backtick, double quote and backslash gets a
    // backslash that is itself doubled, so $ becomes two backslashes then $, one backslash becomes
    // four, and % becomes %%.
    for (const auto& c : cases)
        EXPECT_EQ(XdgAutostartLoginItems::execArgument(c.program), c.exec) << c.program.toStdString();
    // A carriage return in the program path makes entryText refuse to build an entry.
    EXPECT_FALSE(XdgAutostartLoginItems::entryText(QStringLiteral("/a\r/b")).has_value());
}

TEST(FeedUpdater, WithoutAUsableFeedUpdatesComeFromThePackageManager) {
    std::vector<QUrl> opened;
    auto opener = [&](const QUrl& url) {
        opened.push_back(url);
        return true;
    };
    // An empty feed, a file URL, plain http, a javascript URL and text that is not a URL all give
    // the package manager message.
    for (const char* feed :
         {"", "file:///etc/passwd", "http://updates.example.com/feed", "javascript:alert(1)", "not a url"}) {
        SCOPED_TRACE(feed);
        QVariantMap entries;
        // The empty case leaves the key out rather than setting it to an empty string.
        if (*feed)
            entries.insert(BundleInfo::updateFeedURLKey, QString::fromLatin1(feed));
        FeedUpdater updater(BundleInfo(entries), opener);
        EXPECT_EQ(updater.checkForUpdates(), FeedUpdater::packageManagerMessage());
    }
    // None of these feeds reached the opener.
    EXPECT_TRUE(opened.empty());
    // Pins the exact wording of the package manager message.
    EXPECT_EQ(FeedUpdater(BundleInfo(QVariantMap()), opener).checkForUpdates(),
              QStringLiteral("Updates for Quorvel come from the package manager that installed it."));
}

TEST(FeedUpdater, AFeedIsOpenedInTheBrowser) {
    std::vector<QUrl> opened;
    bool works = true;
    FeedUpdater updater(
        BundleInfo({{BundleInfo::updateFeedURLKey, QStringLiteral("https://quorvel.example/releases")}}),
        [&](const QUrl& url) {
            opened.push_back(url);
            return works;
        });
    EXPECT_EQ(updater.checkForUpdates(), QStringLiteral("Opened the update page in your browser."));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), QUrl(QStringLiteral("https://quorvel.example/releases")));
    // An opener that returns false gives a failure message instead of the success text.
    works = false;
    EXPECT_TRUE(updater.checkForUpdates().startsWith(QStringLiteral("Could not open the update page")));
}

} // namespace
} // namespace quorvel
