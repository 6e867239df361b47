// The real program from start to idle: the time until its tray icon shows (the program's own
// "[PERF] launch" line, and the same seen from outside), the resident memory once idle, and the
// wake-ups per second while idle (context switches of all its threads, from /proc). Run it inside
// a desktop session: scripts/desktop-session build/bench/launch_bench. The wake-ups are measured
// three times: before any window opened, with the dashboard open, and after it was closed.
//
// Each run uses a fresh private profile with a developer key and onboarding done, so no window
// opens, and the default engine preference.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <X11/Xlib.h>

#include <csignal>

namespace {

QTextStream out(stdout);

qint64 statusField(const QString& file, const QByteArray& field) {
    QFile status(file);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

/// Asks the window called `title` to close, as its close button would (WM_DELETE_WINDOW).
void closeWindow(const QString& title) {
    QProcess search;
    search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"), title});
    search.waitForFinished(5000);
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    const Atom protocols = XInternAtom(display, "WM_PROTOCOLS", False);
    const Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    for (const QByteArray& id : search.readAllStandardOutput().split('\n')) {
        if (id.trimmed().isEmpty())
            continue;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = Window(id.trimmed().toULongLong());
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = long(deleteWindow);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
    }
    XFlush(display);
    XCloseDisplay(display);
}

/// Voluntary and involuntary context switches of every thread of `pid` so far.
qint64 contextSwitches(qint64 pid) {
    qint64 total = 0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString& task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString file = tasks + QLatin1Char('/') + task + QStringLiteral("/status");
        total += std::max<qint64>(0, statusField(file, "voluntary_ctxt_switches"));
        total += std::max<qint64>(0, statusField(file, "nonvoluntary_ctxt_switches"));
    }
    return total;
}

struct Run {
    double launchMs = -1;  // the program's own line
    double outsideMs = -1; // process start to that line, seen from here
    double rssMB = -1;
    double pssMB = -1;       // shared library pages counted by their share
    double anonymousMB = -1; // the program's own memory
    double wakeupsPerSecond = -1;
    double openWakeupsPerSecond = -1;   // the dashboard open on Home
    double closedWakeupsPerSecond = -1; // the dashboard closed again
    int threads = 0;
};

Run measure(int idleSeconds) {
    Run run;
    QTemporaryDir profile;
    for (const char* folder : {"home", "config/Quorvel", "data", "cache", "runtime"})
        QDir().mkpath(profile.filePath(QString::fromLatin1(folder)));
    QFile::setPermissions(profile.filePath(QStringLiteral("runtime")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    {
        QSettings settings(profile.filePath(QStringLiteral("config/Quorvel/Quorvel.conf")),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("isOnboardingComplete"), true);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), profile.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), profile.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), profile.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), profile.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), profile.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("OPENAI_API_KEY"), QStringLiteral("sk-bench"));
    // Nothing listens there: an idle program has no reason to call out.
    environment.insert(QStringLiteral("OPENAI_BASE_URL"), QStringLiteral("http://127.0.0.1:9"));

    QProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    program.start(QStringLiteral(QUORVEL_PROGRAM), {});
    if (!program.waitForStarted(5000))
        return run;
    const QRegularExpression launchLine(QStringLiteral("\\[PERF\\] launch: (\\d+)ms"));
    QByteArray log;
    const QDeadlineTimer deadline(20000);
    while (run.launchMs < 0 && !deadline.hasExpired() && program.state() == QProcess::Running) {
        program.waitForReadyRead(50);
        log += program.readAll();
        const auto match = launchLine.match(QString::fromUtf8(log));
        if (match.hasMatch()) {
            run.launchMs = match.captured(1).toDouble();
            run.outsideMs = double(clock.elapsed());
        }
    }
    if (run.launchMs >= 0) {
        // Settle: the set-up's retries and the model check end within a few seconds.
        QThread::sleep(3);
        const qint64 pid = program.processId();
        const auto wakeups = [&] {
            const qint64 before = contextSwitches(pid);
            QElapsedTimer idle;
            idle.start();
            QThread::sleep(idleSeconds);
            const qint64 after = contextSwitches(pid);
            return double(after - before) * 1000.0 / double(idle.elapsed());
        };
        run.wakeupsPerSecond = wakeups();
        run.rssMB = double(statusField(QStringLiteral("/proc/%1/status").arg(pid), "VmRSS")) / 1024.0;
        const QString rollup = QStringLiteral("/proc/%1/smaps_rollup").arg(pid);
        run.pssMB = double(statusField(rollup, "Pss")) / 1024.0;
        run.anonymousMB = double(statusField(rollup, "Anonymous")) / 1024.0;
        run.threads = int(statusField(QStringLiteral("/proc/%1/status").arg(pid), "Threads"));
        // A second launch asks the running program to open its dashboard; closing it (as its
        // close button does) only hides it.
        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(QStringLiteral(QUORVEL_PROGRAM), {});
        second.waitForFinished(10000);
        QThread::sleep(3);
        run.openWakeupsPerSecond = wakeups();
        closeWindow(QStringLiteral("Quorvel Dashboard"));
        QThread::sleep(2);
        run.closedWakeupsPerSecond = wakeups();
    } else {
        out << "launch line not seen; the program said:\n" << log << "\n";
    }
    ::kill(pid_t(program.processId()), SIGTERM);
    program.waitForFinished(10000);
    return run;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        out << "launch_bench: needs a display and a tray; run it as scripts/desktop-session "
               "build/bench/launch_bench\n";
        return 0;
    }
    const int runs = 3;
    const int idleSeconds = 10;
    out << "run  launch(ms, own line)  launch(ms, outside)  idle RSS(MB)  PSS(MB)  anon(MB)  wake-ups/s  "
           "threads  wake-ups/s(dashboard open)  wake-ups/s(closed again)\n";
    for (int i = 1; i <= runs; ++i) {
        const Run run = measure(idleSeconds);
        out << QStringLiteral("%1  %2  %3  %4  %5  %6  %7  %8  %9  %10\n")
                   .arg(i, 3)
                   .arg(run.launchMs, 20, 'f', 0)
                   .arg(run.outsideMs, 19, 'f', 0)
                   .arg(run.rssMB, 12, 'f', 1)
                   .arg(run.pssMB, 7, 'f', 1)
                   .arg(run.anonymousMB, 8, 'f', 1)
                   .arg(run.wakeupsPerSecond, 10, 'f', 2)
                   .arg(run.threads, 7)
                   .arg(run.openWakeupsPerSecond, 26, 'f', 2)
                   .arg(run.closedWakeupsPerSecond, 24, 'f', 2);
        out.flush();
    }
    out << "targets: launch <= 300 ms, idle RSS <= 60 MB, wake-ups <= 1/s\n";
    return 0;
}
