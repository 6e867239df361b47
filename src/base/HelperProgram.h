#pragma once

#include <QString>
#include <QStringList>

#include <sys/types.h>

namespace quorvel {

/// Starts one of our small helper programs with posix_spawn, so no code of ours runs in a child
/// of this multithreaded process (only the exec), and hands it exactly what it needs: the given
/// descriptors as its standard input and output (else /dev/null), standard error on /dev/null, no
/// other descriptor of ours, "/" as its working folder, and every signal at its default and none
/// blocked, whatever this process set up for itself. Without that, a helper that outlives us
/// would hold our log pipe open (`quorvel 2>&1 | tee log` would not end) and our working folder.
///
///     HelperProgram::Start start;
///     start.program = program;
///     start.input = contentsFd;
///     start.output = readyPipeWriteEnd;
///     start.newSession = true;
///     int error = 0;
///     const pid_t pid = HelperProgram::spawn(start, &error); // -1 on failure
///
/// Any thread. The caller owns the child: it reaps it (waitpid), or lets it outlive us.
class HelperProgram {
public:
    struct Start {
        QString program;
        QStringList arguments;
        /// Descriptors to hand over as standard input and output; -1 gives /dev/null.
        int input = -1;
        int output = -1;
        /// A session of its own: a signal to our process group does not reach it.
        bool newSession = false;
    };

    /// The child's pid, or -1 with the reason (an errno value) in `error`.
    static pid_t spawn(const Start& start, int* error = nullptr);
};

} // namespace quorvel
