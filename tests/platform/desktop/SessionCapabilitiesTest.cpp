// What the session offers, as the permission rows show it: input capabilities and the network
// path, on a machine without a display.
#include "platform/desktop/QtNetworkPath.h"
#include "platform/x11/X11InputCapabilities.h"

#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// Sets an environment variable for one scope and then restores the old value, or unsets the
// variable if it was not set before.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const QByteArray& value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_saved(qgetenv(name)) {
        qputenv(name, value);
    }
    ~ScopedEnvironment() {
        // m_had keeps a variable set to empty apart from one that was never set.
        if (m_had)
            qputenv(m_name, m_saved);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    bool m_had;
    QByteArray m_saved;
};

TEST(SessionCapabilitiesTest, WithoutX11NeitherKeysNorGlobalShortcutsAndTheReasonSaysWhy) {
    X11InputCapabilities capabilities;
    {
        // A Wayland session type counts as having no X11, even when DISPLAY is set.
        ScopedEnvironment session("XDG_SESSION_TYPE", "wayland");
        ScopedEnvironment display("DISPLAY", ":0");
        const auto keys = capabilities.keySynthesis();
        const auto global = capabilities.globalKeyEvents();
        EXPECT_FALSE(keys.available);
        EXPECT_FALSE(global.available);
        EXPECT_TRUE(keys.reason.contains(QLatin1String("Wayland"))) << keys.reason.toStdString();
        EXPECT_TRUE(global.reason.contains(QLatin1String("Wayland"))) << global.reason.toStdString();
    }
    {
        ScopedEnvironment session("XDG_SESSION_TYPE", "x11");
        // An empty DISPLAY is reported as not set.
        ScopedEnvironment display("DISPLAY", "");
        const auto keys = capabilities.keySynthesis();
        EXPECT_FALSE(keys.available);
        EXPECT_TRUE(keys.reason.contains(QLatin1String("DISPLAY is not set"))) << keys.reason.toStdString();
        EXPECT_FALSE(capabilities.globalKeyEvents().available);
    }
}

// Reads the kernel routing table and skips its header; a line whose destination column is all
// zeros marks a default route.
bool hasDefaultRoute() {
    QFile routes(QStringLiteral("/proc/net/route"));
    if (!routes.open(QIODevice::ReadOnly))
        return false;
    routes.readLine();
    while (!routes.atEnd()) {
        const QList<QByteArray> fields = routes.readLine().simplified().split(' ');
        if (fields.size() > 1 && fields.at(1) == "00000000")
            return true;
    }
    return false;
}

TEST(SessionCapabilitiesTest, NetworkPathReportsTheMachinesRoute) {
    QtNetworkPath path;
    // An empty backend name means nothing watches the network.
    if (path.backendName().isEmpty()) {
        // Nothing to watch the network with: the path counts as usable.
        EXPECT_TRUE(path.status().satisfied);
        return;
    }
    QSignalSpy reports(&path, &NetworkPath::statusChanged);
    // Fails if no statusChanged arrives within 5 s.
    ASSERT_TRUE(reports.wait(5000));
    // Only the glib backend's result is compared with the routing table.
    if (path.backendName() == QLatin1String("glib")) {
        EXPECT_EQ(path.status().satisfied, hasDefaultRoute());
    }
}

} // namespace
