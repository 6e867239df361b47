#pragma once

#include <QString>

namespace quorvel {

/// The program's own folders and files under the user's XDG folders hold what the user said and
/// wrote, so only the user may read them: folders 0700, files 0600. This is where they are made
/// that way, and where those an older run left readable by others are closed again at start.
///
///     PrivateFiles::makeFolder(folder);                  // created 0700, or tightened
///     PrivateFiles::tightenFile(folder + "/audit.log");  // an existing file: group and others out
///     const int fd = PrivateFiles::openForAppend(path);  // created 0600, never through a link
///
/// Tightening only takes the group's and others' bits away; the owner's bits stay as they are (a
/// folder the user made read-only stays read-only). A symbolic link is never followed for a mode
/// change (the folder or file it points to is used, but its mode is the business of whoever made
/// the link), and nothing owned by another user is touched. Parent folders that are missing are
/// made with the usual modes: they are the desktop's folders, not ours. Failures are logged.
class PrivateFiles {
public:
    /// Creates `folder` with mode 0700 when missing (missing parents as QDir::mkpath does), or
    /// tightens the existing one. True when `folder` is a folder afterwards (a link to one too).
    /// `error`, when given, receives the reason of a failure.
    static bool makeFolder(const QString& folder, QString* error = nullptr);
    /// Tightens `file` when it is a regular file of ours; true when it is missing or private now.
    static bool tightenFile(const QString& file);
    /// Opens `file` for writing at its end, creating it with mode 0600 when missing; never
    /// through a link. The descriptor (close-on-exec), or -1 with `errno` set.
    static int openForAppend(const QString& file);
};

} // namespace quorvel
