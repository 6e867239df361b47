/*
 * Checks how FocusedAppDetector names the front window's application, using a temporary
 * applications directory that holds one desktop entry. A window class that matches the entry's
 * StartupWMClass gives the entry's file name as the id and its Name as the name. Otherwise, as the
 * cases show, the id is the lowercased second class string and the name is that string unchanged.
 * With no window, or a window without class strings, the result is "Unknown" with no id and 0.
 */
#include "SystemFakes.h"

#include "system/FocusedAppDetector.h"

#include "platform/desktop/DesktopEntryIndex.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::test;

namespace {

TEST(FocusedAppDetectorTest, NamesTheFrontApplication) {
    QTemporaryDir applications;
    QFile entry(applications.filePath("org.gnome.TextEditor.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Text Editor\nStartupWMClass=gnome-text-editor\n");
    entry.close();
    // The index reads only the temporary directory, so desktop entries installed on the machine
    // cannot change the matches.
    DesktopEntryIndex entries({applications.path()});
    FixedFrontWindow front;
    FocusedAppDetector detector(&front, &entries);

    struct Case {
        std::optional<FrontWindowInfo> window;
        FocusedAppInfo expected;
    };
    // In the Firefox case the expected id is "firefox-esr", the second class string lowercased,
    // and the name keeps its capital letter. In the last case the second number is 0 and there are
    // no class strings, and this gives the same result as having no window at all.
    const Case cases[] = {
        {std::nullopt, {std::nullopt, "Unknown", 0}},
        {FrontWindowInfo{7, 311, "gnome-text-editor", "Gnome-text-editor", {}, "notes.txt", {}},
         {QString("org.gnome.TextEditor"), "Text Editor", 311}},
        {FrontWindowInfo{8, 312, "Navigator", "Firefox-esr", {}, "page", {}},
         {QString("firefox-esr"), "Firefox-esr", 312}},
        {FrontWindowInfo{9, 0, {}, {}, {}, "a bare window", {}}, {std::nullopt, "Unknown", 0}},
    };
    for (const Case& c : cases) {
        front.window = c.window;
        // The window title, or "none", labels a case that fails.
        EXPECT_EQ(detector.detectFocusedApp(), c.expected)
            << (c.window ? c.window->title.toStdString() : "none");
    }
}

} // namespace
