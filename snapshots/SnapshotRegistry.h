#pragma once

#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace quorvel::snapshots {

class SnapshotContext;

/// A named picture of one page or state: its size and how to build the widget.
struct Snapshot {
    using Builder = std::function<std::unique_ptr<QWidget>(SnapshotContext&)>;
    QString name; ///< the PNG's file name without ".png" ("dashboard-home-empty")
    QSize size;   ///< the widget's size in logical pixels; empty: its own size hint
    Builder build;
};

/// Every snapshot the program knows, in registration order. Register a page's states from a
/// source file of this folder (listed in its CMakeLists.txt) with one macro per state:
///
///     QUORVEL_SNAPSHOT("scratchpad-filled", QSize(700, 600)) {
///         context.defaults().setValue(SettingsKeys::scratchpadText, QStringLiteral("Notes"));
///         return std::make_unique<ScratchpadView>(context.defaults());
///     }
///
/// The body receives `context` (SnapshotContext: fixed clock, settings, store with fixture data)
/// and returns the widget to render.
class SnapshotRegistry {
public:
    static SnapshotRegistry& instance();
    void add(Snapshot snapshot);
    const std::vector<Snapshot>& snapshots() const { return m_snapshots; }

private:
    std::vector<Snapshot> m_snapshots;
};

/// Adds a snapshot to the registry when the program starts (see QUORVEL_SNAPSHOT).
struct SnapshotRegistration {
    SnapshotRegistration(const char* name, QSize size, Snapshot::Builder build);
};

} // namespace quorvel::snapshots

#define QUORVEL_SNAPSHOT_CONCAT_(a, b) a##b
#define QUORVEL_SNAPSHOT_CONCAT(a, b) QUORVEL_SNAPSHOT_CONCAT_(a, b)
#define QUORVEL_SNAPSHOT(name, size)                                                                         \
    static std::unique_ptr<QWidget> QUORVEL_SNAPSHOT_CONCAT(snapshotBuild_, __LINE__)(                       \
        quorvel::snapshots::SnapshotContext & context);                                                      \
    static const quorvel::snapshots::SnapshotRegistration QUORVEL_SNAPSHOT_CONCAT(                           \
        snapshotRegistration_, __LINE__)(name, size, &QUORVEL_SNAPSHOT_CONCAT(snapshotBuild_, __LINE__));    \
    static std::unique_ptr<QWidget> QUORVEL_SNAPSHOT_CONCAT(snapshotBuild_, __LINE__)(                       \
        [[maybe_unused]] quorvel::snapshots::SnapshotContext & context)
