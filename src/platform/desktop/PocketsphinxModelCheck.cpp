#include "platform/desktop/PocketsphinxModelCheck.h"

#include "base/ComponentLog.h"

#include <QFileInfo>

#include <pocketsphinx.h>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace quorvel {

namespace {
const ComponentLog& log() {
    static const ComponentLog instance("permissions", "SpeechModel: ");
    return instance;
}
} // namespace

PocketsphinxModelCheck::PocketsphinxModelCheck(QString modelFolder)
    : m_folder(std::move(modelFolder)) {}

QString PocketsphinxModelCheck::defaultModelFolder() {
    return QStringLiteral(QUORVEL_POCKETSPHINX_MODELDIR);
}

bool PocketsphinxModelCheck::modelLoads() {
    if (m_loaded)
        return true;
    const QString acoustic = m_folder + QStringLiteral("/en-us/en-us");
    const QString language = m_folder + QStringLiteral("/en-us/en-us.lm.bin");
    const QString dictionary = m_folder + QStringLiteral("/en-us/cmudict-en-us.dict");
    if (!QFileInfo(acoustic).isDir() || !QFileInfo(language).isFile() || !QFileInfo(dictionary).isFile())
        return false;

    const QByteArray hmm = acoustic.toLocal8Bit();
    const QByteArray lm = language.toLocal8Bit();
    const QByteArray dict = dictionary.toLocal8Bit();
    // The library ends the whole process on a malformed model, so the trial load runs in a
    // child process that only reports whether a decoder came up.
    const pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0) {
        cmd_ln_t* config =
            cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.constData(), "-lm", lm.constData(), "-dict",
                        dict.constData(), "-logfn", "/dev/null", nullptr);
        ps_decoder_t* decoder = config ? ps_init(config) : nullptr;
        _exit(decoder ? 0 : 1);
    }
    m_child = child;
    if (m_cancelled)
        ::kill(child, SIGKILL);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    m_child = 0;
    m_loaded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!m_loaded)
        log().warning(QStringLiteral("The en-us model under %1 does not load").arg(m_folder));
    return m_loaded;
}

void PocketsphinxModelCheck::cancel() {
    m_cancelled = true;
    // Only while the child has not been reaped, so the pid cannot belong to another process yet.
    if (const pid_t child = m_child; child > 0)
        ::kill(child, SIGKILL);
}

} // namespace quorvel
