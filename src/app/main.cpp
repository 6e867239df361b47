// Quorvel: hold a shortcut anywhere, speak, and the words appear at the cursor. The start-up
// order lives in AppLaunch; this file makes the application object and keeps one program per user.
#include "app/AppLaunch.h"
#include "app/QuitSignals.h"
#include "app/SharedAppServices.h"
#include "app/SingleInstance.h"
#include "ui/design/AppImages.h"
#include "ui/design/DesignSystem.h"

#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QTextStream>

namespace {

// Qt aborts the process when no platform plugin can start; say why in one line instead. Without
// an X display, a Wayland session works only when Qt's Wayland plugin is installed (and then
// without global shortcuts or typing into other programs, which the permission rows explain).
QString displayProblem() {
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return QString();
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return QStringLiteral("no display to show on (DISPLAY is not set); start it in an X11 session.");
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    if (platforms.entryList({QStringLiteral("libqwayland*.so")}, QDir::Files).isEmpty())
        return QStringLiteral("this Wayland session has no X display (DISPLAY is not set) and Qt's Wayland "
                              "support (qt6-wayland) is not installed; start it in an X11 session.");
    return QString();
}

} // namespace

int main(int argc, char** argv) {
    using namespace quorvel;
    AppLaunch::Options options; // the clock starts now, for the "[PERF] " launch line

    if (const QString problem = displayProblem(); !problem.isEmpty()) {
        QTextStream(stderr) << "Quorvel: cannot start: " << problem << "\n";
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(QStringLiteral(QUORVEL_VERSION));
    AppLaunch::configureApplication();

    SingleInstance instance;
    switch (instance.claim()) {
    case SingleInstance::Role::secondary:
        return 0;
    case SingleInstance::Role::failed:
        QTextStream(stderr) << "Quorvel: cannot start: " << instance.errorText() << "\n";
        return 1;
    case SingleInstance::Role::primary:
        break;
    }

    DesignSystem::apply(app);
    QApplication::setWindowIcon(AppImages::applicationIcon());

    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &app, [] { QCoreApplication::quit(); });

    int status = 0;
    {
        AppLaunch launch(SharedAppServices::shared(), std::move(options));
        QObject::connect(&instance, &SingleInstance::activationRequested, &launch, &AppLaunch::openDashboard);
        QObject::connect(&app, &QCoreApplication::aboutToQuit, &launch, &AppLaunch::prepareToQuit);
        launch.run();
        status = app.exec();
        launch.closeWindows();
    }
    SharedAppServices::release();
    return status;
}
