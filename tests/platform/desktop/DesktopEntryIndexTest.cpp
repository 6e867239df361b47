/*
 * Writes a user folder and a system folder of .desktop files into temporary directories, then
 * checks how DesktopEntryIndex, searching user before system, maps a window's class, instance and
 * application id to an entry's id and name. The cases cover a StartupWMClass match in any case and
 * a user entry shadowing a system entry with the same file name. They also cover an explicit
 * application id, a reverse-DNS id matched by its last part, and a subfolder file whose id joins
 * folder and name with '-'. Hidden entries, non-application types and unknown classes must give
 * nothing.
 */
#include "platform/desktop/DesktopEntryIndex.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

void write(const QString& path, const QByteArray& body) {
    // Creates missing parent folders, which the kde/ subfolder entry needs.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(body);
}

class DesktopEntryIndexTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString user = m_user.path();
        const QString system = m_system.path();
        // The same file name in both folders: the user copy, with its StartupWMClass, is the one
        // the BigEditor case expects.
        write(user + "/org.example.Editor.desktop",
              "[Desktop Entry]\nType=Application\nName=User Editor\nStartupWMClass=BigEditor\n");
        write(system + "/org.example.Editor.desktop",
              "[Desktop Entry]\nType=Application\nName=System Editor\n");
        // The localized name and the action section's Name must not replace the plain Name, since
        // the case expects "Calculator".
        write(system + "/org.gnome.Calculator.desktop",
              "[Desktop Entry]\nType=Application\nName=Calculator\nName[de]=Rechner\n"
              "[Desktop Action new]\nName=New Window\n");
        write(system + "/firefox-esr.desktop",
              "[Desktop Entry]\nType=Application\nName=Firefox ESR\nStartupWMClass=firefox-esr\n");
        write(system + "/kde/konsole.desktop",
              "[Desktop Entry]\nType=Application\nName=Konsole\nStartupWMClass=konsole\n");
        // Hidden=true must hide the entry altogether.
        write(system + "/gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n");
        write(system + "/link.desktop", "[Desktop Entry]\nType=Link\nName=A link\nURL=https://example.com\n");
    }

    QTemporaryDir m_user;
    QTemporaryDir m_system;
};

TEST_F(DesktopEntryIndexTest, NamesTheApplicationBehindAWindowClass) {
    // Order matters: the first folder is the user's and wins over the second.
    DesktopEntryIndex index({m_user.path(), m_system.path()});
    struct Case {
        const char* className;
        const char* instance;
        const char* applicationId;
        const char* id; // nullptr: no entry
        const char* name;
    };
    const Case cases[] = {
        {"BigEditor", "bigeditor", "", "org.example.Editor",
         "User Editor"},                                                // StartupWMClass, user folder wins
        {"Firefox-esr", "Navigator", "", "firefox-esr", "Firefox ESR"}, // StartupWMClass, any case
        {"Gnome-calculator", "gnome-calculator", "org.gnome.Calculator", "org.gnome.Calculator",
         "Calculator"},
        {"Calculator", "calculator", "", "org.gnome.Calculator", "Calculator"}, // reverse-DNS id ending
        {"konsole", "konsole", "", "kde-konsole", "Konsole"}, // id of an entry in a subfolder
        {"Gone", "gone", "", nullptr, nullptr},               // hidden entry
        {"Link", "link", "", nullptr, nullptr},               // not an application
        {"Unknown", "unknown", "", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // Labels any failure inside the loop with the class being looked up.
        SCOPED_TRACE(c.className);
        const auto entry = index.find(c.className, c.instance, c.applicationId);
        if (!c.id) {
            EXPECT_FALSE(entry.has_value());
            continue;
        }
        // ASSERT stops this case before the entry is dereferenced when none was found.
        ASSERT_TRUE(entry.has_value());
        EXPECT_EQ(entry->id, QString::fromUtf8(c.id));
        EXPECT_EQ(entry->name, QString::fromUtf8(c.name));
    }
}

} // namespace
