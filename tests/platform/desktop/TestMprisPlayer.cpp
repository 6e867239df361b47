// A minimal MPRIS media player for desktop tests, on the bus of DBUS_SESSION_BUS_ADDRESS:
//   quorvel_test_mpris_player <name> <Playing|Paused|Stopped> [--hang]
// owns org.mpris.MediaPlayer2.<name>, answers Play, Pause, PlayPause and Stop, announces each
// PlaybackStatus change with PropertiesChanged, and prints "READY" and "STATUS <status>" lines.
// With --hang it never answers Pause (a player that hangs).
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

#include <cstdio>

namespace {

void say(const QByteArray& line) {
    std::fputs(line.constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class Player : public QObject {
    Q_OBJECT
public:
    QString status;
    bool hang = false;

    void setStatus(const QString& value) {
        if (status == value)
            return;
        status = value;
        say("STATUS " + value.toUtf8());
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/mpris/MediaPlayer2"),
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        signal << QStringLiteral("org.mpris.MediaPlayer2.Player")
               << QVariantMap{{QStringLiteral("PlaybackStatus"), value}} << QStringList();
        QDBusConnection::sessionBus().send(signal);
    }
};

class RootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(QString Identity READ identity)
public:
    explicit RootAdaptor(Player* player)
        : QDBusAbstractAdaptor(player) {}
    QString identity() const { return QStringLiteral("Quorvel test player"); }
};

class PlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
public:
    explicit PlayerAdaptor(Player* player)
        : QDBusAbstractAdaptor(player)
        , m_player(player) {}
    QString playbackStatus() const { return m_player->status; }

public Q_SLOTS:
    void Play() { m_player->setStatus(QStringLiteral("Playing")); }
    void Pause(const QDBusMessage& message) {
        if (m_player->hang) {
            message.setDelayedReply(true);
            say("HANGING");
            return;
        }
        if (m_player->status == QLatin1String("Playing"))
            m_player->setStatus(QStringLiteral("Paused"));
    }
    void PlayPause() {
        m_player->setStatus(m_player->status == QLatin1String("Playing") ? QStringLiteral("Paused")
                                                                         : QStringLiteral("Playing"));
    }
    void Stop() { m_player->setStatus(QStringLiteral("Stopped")); }

private:
    Player* m_player;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    Player player;
    player.status = args.at(2);
    player.hang = args.contains(QStringLiteral("--hang"));
    new RootAdaptor(&player);
    new PlayerAdaptor(&player);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/mpris/MediaPlayer2"), &player) ||
        !bus.registerService(QStringLiteral("org.mpris.MediaPlayer2.") + args.at(1)))
        return 1;
    say("READY");
    return app.exec();
}

#include "TestMprisPlayer.moc"
