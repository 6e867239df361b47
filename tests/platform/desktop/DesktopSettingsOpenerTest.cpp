/*
 * Checks DesktopSettingsOpener: which settings program and arguments it chooses for a page under a
 * given desktop name, and that open starts the first candidate found on PATH. The second test
 * makes a temporary folder the whole PATH and puts in it a shell script named after GNOME's
 * settings program. The script writes its arguments to a file, and the test reads that file back
 * to see which page was asked for.
 */
#include "platform/desktop/DesktopSettingsOpener.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

TEST(DesktopSettingsOpenerTest, PrefersTheRunningDesktopsSettings) {
    using Page = SettingsOpener::Page;
    EXPECT_EQ(DesktopSettingsOpener::candidates(Page::sound, "KDE").front().program, "systemsettings");
    EXPECT_EQ(DesktopSettingsOpener::candidates(Page::keyboard, "KDE").front().arguments,
              QStringList{"kcm_keyboard"});
    // A desktop string with several colon-separated names still gets GNOME's page name.
    EXPECT_EQ(DesktopSettingsOpener::candidates(Page::keyboard, "ubuntu:GNOME").front().arguments,
              QStringList{"keyboard"});
    EXPECT_EQ(DesktopSettingsOpener::candidates(Page::sound, "XFCE").front().program, "pavucontrol");
    // No desktop at all: GNOME's, then KDE's, then a stand-alone mixer for sound.
    EXPECT_EQ(DesktopSettingsOpener::candidates(Page::sound, "").back().program, "pavucontrol-qt");
}

TEST(DesktopSettingsOpenerTest, StartsTheFirstProgramFoundOnThePath) {
    QTemporaryDir bin;
    const QString record = bin.filePath("called");
    QFile script(bin.filePath("gnome-control-center"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The record path is put in single quotes in the script, so spaces in the temp path do not
    // break it.
    script.write("#!/bin/sh\necho \"$@\" > '" + record.toUtf8() + "'\n");
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QByteArray savedPath = qgetenv("PATH");
    const QByteArray savedDesktop = qgetenv("XDG_CURRENT_DESKTOP");
    qputenv("PATH", bin.path().toUtf8());
    qputenv("XDG_CURRENT_DESKTOP", "GNOME");
    DesktopSettingsOpener opener;
    EXPECT_TRUE(opener.open(SettingsOpener::Page::sound));
    // The script creates the file before it writes: wait for the words, not the file.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFileInfo(record).size() > 0; }, 5000));
    QFile called(record);
    ASSERT_TRUE(called.open(QIODevice::ReadOnly));
    EXPECT_EQ(called.readAll().trimmed(), QByteArray("sound"));

    // The unnamed QTemporaryDir is removed at the end of this statement, so PATH names a folder
    // with no programs and open has nothing to start.
    qputenv("PATH", QTemporaryDir().path().toUtf8());
    EXPECT_FALSE(opener.open(SettingsOpener::Page::keyboard));
    qputenv("PATH", savedPath);
    qputenv("XDG_CURRENT_DESKTOP", savedDesktop);
}

} // namespace
