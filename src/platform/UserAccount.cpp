/*
 * Reads the real user's password entry and returns its GECOS text up to the first comma, or empty
 * when the lookup or the field fails.
 */
#include "platform/UserAccount.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace quorvel {

QString UserAccount::fullNameFromGecos(const QString& gecos) {
    return gecos.section(QLatin1Char(','), 0, 0);
}

QString UserAccount::fullName() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system sets no limit; a 16384-byte buffer is used then.
    std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !entry.pw_gecos)
        return {};
    return fullNameFromGecos(QString::fromLocal8Bit(entry.pw_gecos));
}

} // namespace quorvel
