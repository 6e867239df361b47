/*
 * Records changes to the session's sound sources made through pactl and undoes them in the
 * destructor. Modules loaded through load are remembered by the index pactl prints for them.
 * unplugMicrophone keeps the pipe source's argument string before it unloads that source. Every
 * call runs pactl as a separate process, and that process's standard output is the only result
 * read.
 */
#include "support/SessionSources.h"

#include <QProcess>

namespace quorvel::test {

SessionSources::~SessionSources() {
    // Modules are unloaded newest first, the reverse of the order they were loaded in.
    for (auto it = m_loaded.rbegin(); it != m_loaded.rend(); ++it)
        pactl({QStringLiteral("unload-module"), *it});
    if (!m_microphoneArguments.isEmpty()) {
        QStringList load{QStringLiteral("load-module"), QStringLiteral("module-pipe-source")};
        // The single argument string taken from the module list is split on spaces back into
        // separate pactl arguments.
        load += m_microphoneArguments.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        pactl(load);
    }
    // The default is set to the virtual microphone in every case, even when this object never
    // changed it.
    setDefault(QStringLiteral("quorvel_microphone"));
}

void SessionSources::setDefault(const QString& source) {
    pactl({QStringLiteral("set-default-source"), source});
}

QString SessionSources::defaultSource() const {
    return pactl({QStringLiteral("get-default-source")}).trimmed();
}

bool SessionSources::load(const QStringList& arguments) {
    // On success pactl prints the new module's index, and empty output is taken as a refusal.
    const QString index = pactl(QStringList{QStringLiteral("load-module")} + arguments).trimmed();
    if (index.isEmpty())
        return false;
    m_loaded << index;
    return true;
}

bool SessionSources::unplugMicrophone() {
    const QStringList modules =
        pactl({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")})
            .split(QLatin1Char('\n'));
    for (const QString& line : modules) {
        const QStringList fields = line.split(QLatin1Char('\t'));
        // Each line of the short module list is tab-separated as index, module name, arguments;
        // only the first pipe source found is unloaded.
        if (fields.size() >= 3 && fields[1] == QLatin1String("module-pipe-source")) {
            m_microphoneArguments = fields[2];
            pactl({QStringLiteral("unload-module"), fields[0]});
            return true;
        }
    }
    return false;
}

QString SessionSources::pactl(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("pactl"), arguments);
    // Waits at most 5 s, then returns whatever output arrived, which is empty if pactl could not
    // run.
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace quorvel::test
