#pragma once

#include <QString>
#include <QUuid>

#include <optional>

namespace quorvel {

/// The private folder that holds temporary recordings (`quorvel_<UUID>.m4a`).
///
///     RecordingsFolder folder;
///     if (const auto file = folder.createRecordingFile())
///         encoder.open(*file);   // an empty file of mode 0600, ours alone
///
/// The folder is "quorvel" in $XDG_RUNTIME_DIR (a per-user tmpfs); when that is not set or not
/// usable, "quorvel-<uid>" in the temporary folder. Either is created with mode 0700 when missing
/// and used only after `lstat` shows a real directory (not a link) owned by this user with mode
/// exactly 0700; anything else is refused and left alone, never changed or removed. Files are
/// created exclusively (never through a link) with mode 0600. The retention purge sweeps only this
/// folder. Failures return nothing and leave the reason in `errorString()` (also logged).
/// Not thread-safe: use one instance per thread.
class RecordingsFolder {
public:
    struct Locations {
        /// $XDG_RUNTIME_DIR; empty when unset.
        QString runtimeDirectory;
        /// The temporary folder ($TMPDIR, else /tmp).
        QString temporaryDirectory;
    };
    static Locations systemLocations();

    explicit RecordingsFolder(Locations locations = systemLocations());

    /// The checked folder, created when missing; nothing when both places are refused.
    std::optional<QString> path();
    /// Creates the empty file `fileName` (a plain name, no folder part) in the folder with mode
    /// 0600; nothing when the folder is refused, the name is not plain or the file exists.
    std::optional<QString> createFile(const QString& fileName);
    /// `createFile` of a new `quorvel_<UUID>.m4a`.
    std::optional<QString> createRecordingFile();

    /// "quorvel_<UUID>.m4a", the UUID upper-case without braces.
    static QString recordingFileName(const QUuid& id);
    /// Whether `fileName` has the form of `recordingFileName`.
    static bool isRecordingFileName(const QString& fileName);

    /// Why the last call failed; empty after a success.
    QString errorString() const { return m_error; }

private:
    std::optional<QString> prepare(const QString& folder);

    Locations m_locations;
    QString m_error;
};

} // namespace quorvel
