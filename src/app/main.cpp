// Application entry. The dictation interface is assembled here as its subsystems land.
#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Quorvel"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
    QTextStream(stdout) << "Quorvel " << QCoreApplication::applicationVersion()
                        << ": the dictation interface is not built yet.\n";
    return 0;
}
