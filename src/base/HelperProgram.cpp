/*
 * Builds posix_spawn file actions and attributes for the child, spawns the program with this
 * process's environment, and frees both setups whether or not the spawn worked.
 */
#include "base/HelperProgram.h"

#include <QFile>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace quorvel {

pid_t HelperProgram::spawn(const Start& start, int* error) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 0 gets /dev/null opened read-only; 1 and 2 get it write-only.
    const auto handOver = [&actions](int fd, int target) {
        if (fd >= 0)
            posix_spawn_file_actions_adddup2(&actions, fd, target);
        else
            posix_spawn_file_actions_addopen(&actions, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY,
                                             0);
    };
    handOver(start.input, STDIN_FILENO);
    handOver(start.output, STDOUT_FILENO);
    handOver(-1, STDERR_FILENO);
    // Runs after the dup2 actions, so only descriptors 0 to 2 survive into the child.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawn_file_actions_addchdir_np(&actions, "/");

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    // An empty mask plus default handling of every signal undoes any mask or ignore setting
    // inherited from this process.
    posix_spawnattr_setsigdefault(&attributes, &all);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (start.newSession)
        flags |= POSIX_SPAWN_SETSID;
    posix_spawnattr_setflags(&attributes, flags);

    const QByteArray path = QFile::encodeName(start.program);
    std::vector<QByteArray> arguments{path};
    for (const QString& argument : start.arguments)
        arguments.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    // argv points into the buffers of arguments, so that vector must not grow or be destroyed
    // before posix_spawn returns; argv[0] is the program path.
    for (QByteArray& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, path.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error)
        *error = spawned;
    return spawned == 0 ? pid : -1;
}

} // namespace quorvel
