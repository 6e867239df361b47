/*
 * Decides whether some installed pocketsphinx model loads by running the check program once per
 * model, with the model's three paths as arguments, and waiting for it to exit. The first success
 * is cached in m_loaded. cancel() may run on another thread; it reads m_child and sets
 * m_cancelled, which modelLoads reads before each spawn and right after storing the child's pid.
 */
#include "platform/desktop/PocketsphinxModelCheck.h"

#include "base/ComponentLog.h"
#include "base/HelperProgram.h"
#include "platform/speech/PocketsphinxModels.h"
#include "platform/speech/PocketsphinxRecognizer.h"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/wait.h>

namespace quorvel {

namespace {
const ComponentLog& log() {
    static const ComponentLog instance("permissions", "SpeechModel: ");
    return instance;
}
} // namespace

QString PocketsphinxModelCheck::defaultProgram() {
    // An empty value counts as unset.
    const QString overridden = qEnvironmentVariable(programVariable);
    if (!overridden.isEmpty())
        return overridden;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/quorvel-speech-model-check");
}

PocketsphinxModelCheck::PocketsphinxModelCheck(QString modelFolder, QString program)
    : m_folder(std::move(modelFolder))
    , m_program(std::move(program)) {}

QString PocketsphinxModelCheck::defaultModelFolder() {
    return PocketsphinxRecognizer::defaultModelFolder();
}

bool PocketsphinxModelCheck::modelLoads() {
    // A success is never re-checked, while a failure is tried again in full on the next call.
    if (m_loaded)
        return true;
    const std::vector<PocketsphinxModels::Model> models = PocketsphinxModels::installed(m_folder);
    for (const PocketsphinxModels::Model& model : models) {
        if (m_cancelled)
            return false;
        HelperProgram::Start start;
        start.program = m_program;
        start.arguments = {model.acousticModel, model.languageModel, model.dictionary};
        int error = 0;
        const pid_t child = HelperProgram::spawn(start, &error);
        // A spawn failure ends the whole check instead of trying the next model.
        if (child < 0) {
            log().error(QStringLiteral("Cannot start %1: %2")
                            .arg(m_program, QString::fromLocal8Bit(strerror(error))));
            return false;
        }
        m_child = child;
        // Covers a cancel() that ran after the loop's check but before m_child was stored, when it
        // had no pid to kill.
        if (m_cancelled)
            ::kill(child, SIGKILL);
        int status = 0;
        // Retries only when a signal interrupted the wait; any other error leaves status at 0.
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        m_child = 0;
        // Only a normal exit with code 0 counts. A crash, a kill from cancel() or a nonzero code
        // moves on to the next model, and after a cancel the loop's check then returns false.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            m_loaded = true;
            return true;
        }
        log().warning(QStringLiteral("The %1 model under %2 does not load").arg(model.tag, m_folder));
    }
    return false;
}

void PocketsphinxModelCheck::cancel() {
    m_cancelled = true;
    // Only while the child has not been reaped, so the pid cannot belong to another process yet.
    if (const pid_t child = m_child; child > 0)
        ::kill(child, SIGKILL);
}

} // namespace quorvel
