/*
 * Checks that ConnectivityMonitor copies each status a NetworkPath reports, and that it emits its
 * change signals only when the connected flag or the connection type really changes. A scripted
 * path emits statusChanged whenever the test calls report. A table of steps then gives the state
 * expected after each report and the total number of each signal so far.
 */
#include "system/ConnectivityMonitor.h"

#include "platform/desktop/NetworkPath.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace quorvel;

namespace {

// The machine's network cannot be switched from a test; this path reports what the test says.
class ScriptedNetworkPath final : public NetworkPath {
public:
    // Returns the status last passed to report, so a monitor reading status() sees the same value
    // as the signal.
    Status status() const override { return m_status; }
    void report(Status status) {
        m_status = status;
        Q_EMIT statusChanged(status);
    }

private:
    Status m_status;
};

TEST(ConnectivityMonitorTest, FollowsEveryReportAndNotifiesOnlyRealChanges) {
    ScriptedNetworkPath path;
    ConnectivityMonitor monitor(&path);
    // Before any report the monitor counts as connected, with an unknown type.
    EXPECT_TRUE(monitor.isConnected());
    EXPECT_EQ(monitor.connectionType(), ConnectivityMonitor::ConnectionType::unknown);
    QSignalSpy connected(&monitor, &ConnectivityMonitor::isConnectedChanged);
    QSignalSpy type(&monitor, &ConnectivityMonitor::connectionTypeChanged);

    using Medium = NetworkPath::Medium;
    using Type = ConnectivityMonitor::ConnectionType;
    // connectedSignals and typeSignals are running totals since the spies were made, not counts
    // for one step. The repeated wifi report keeps them at 0 and 1 because nothing changed.
    struct Step {
        NetworkPath::Status report;
        bool connected;
        Type type;
        int connectedSignals;
        int typeSignals;
    };
    // Medium::other maps to Type::unknown, and that still counts as a type change from cellular,
    // which takes the type count from 3 to 4.
    const Step steps[] = {
        {{true, Medium::wifi}, true, Type::wifi, 0, 1},
        {{true, Medium::wifi}, true, Type::wifi, 0, 1}, // the same report again
        {{false, Medium::wifi}, false, Type::wifi, 1, 1},
        {{true, Medium::wired}, true, Type::wired, 2, 2},
        {{true, Medium::cellular}, true, Type::cellular, 2, 3},
        {{true, Medium::other}, true, Type::unknown, 2, 4},
    };
    for (const Step& step : steps) {
        path.report(step.report);
        EXPECT_EQ(monitor.isConnected(), step.connected);
        EXPECT_EQ(monitor.connectionType(), step.type);
        EXPECT_EQ(connected.count(), step.connectedSignals);
        EXPECT_EQ(type.count(), step.typeSignals);
    }
}

} // namespace
