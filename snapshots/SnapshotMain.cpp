// quorvel_snapshots DIR [NAME...]: renders every registered page and state offscreen into
// DIR/<name>.png, at a fixed time, in time zone UTC and locale en_US, with fixture data. With
// names, only those. Exits non-zero when a snapshot fails to render or write.
#include "SnapshotContext.h"
#include "SnapshotRegistry.h"

#include "ui/design/DesignSystem.h"

#include <QApplication>
#include <QDir>
#include <QLocale>
#include <QTextStream>

#include <ctime>

using namespace quorvel;
using namespace quorvel::snapshots;

int main(int argc, char** argv) {
    // Same pictures on every machine: offscreen, UTC, en_US, no desktop scaling.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "UTC");
    qputenv("LANG", "en_US.UTF-8");
    qputenv("LC_ALL", "en_US.UTF-8");
    qunsetenv("QT_SCALE_FACTOR");
    tzset();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    DesignSystem::apply(app);

    QTextStream err(stderr);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) {
        err << "usage: quorvel_snapshots DIR [NAME...]\n";
        return 2;
    }
    const QDir out(args.first());
    if (!QDir().mkpath(out.path())) {
        err << "quorvel_snapshots: cannot create " << out.path() << "\n";
        return 1;
    }
    const QStringList only = args.mid(1);

    int failures = 0;
    int written = 0;
    for (const Snapshot& snapshot : SnapshotRegistry::instance().snapshots()) {
        if (!only.isEmpty() && !only.contains(snapshot.name))
            continue;
        SnapshotContext context;
        std::unique_ptr<QWidget> widget = snapshot.build(context);
        if (!widget) {
            err << "quorvel_snapshots: " << snapshot.name << " built no widget\n";
            ++failures;
            continue;
        }
        widget->resize(snapshot.size.isEmpty() ? widget->sizeHint() : snapshot.size);
        widget->show();
        for (int round = 0; round < 3; ++round)
            QApplication::processEvents();
        const QString file = out.filePath(snapshot.name + QStringLiteral(".png"));
        if (!widget->grab().save(file)) {
            err << "quorvel_snapshots: cannot write " << file << "\n";
            ++failures;
            continue;
        }
        ++written;
        widget.reset();
        QApplication::processEvents();
    }
    QTextStream(stdout) << "quorvel_snapshots: wrote " << written << " snapshots to " << out.path() << "\n";
    return failures == 0 && (written > 0 || !only.isEmpty()) ? 0 : 1;
}
