#pragma once

#include <QString>
#include <QStringList>

namespace quorvel::test {

/// Changes to the desktop session's sound sources (scripts/desktop-session) for one test, undone
/// when the object goes: the default source, modules loaded, the virtual microphone unplugged.
///
///     SessionSources sources;
///     ASSERT_TRUE(sources.unplugMicrophone());     // the default is now the speaker's monitor
///     sources.setDefault(QStringLiteral("quorvel_speaker.monitor"));
///
/// Goes through `pactl`, so the calling process needs the session's PULSE_SERVER.
class SessionSources {
public:
    SessionSources() = default;
    ~SessionSources();
    SessionSources(const SessionSources&) = delete;
    SessionSources& operator=(const SessionSources&) = delete;

    void setDefault(const QString& source);
    /// The server's default source.
    QString defaultSource() const;
    /// Loads a module with its arguments; false when the server refused it.
    bool load(const QStringList& arguments);
    /// Unloads the virtual microphone (loaded again, and made the default, at the end).
    bool unplugMicrophone();

    /// Runs pactl with `arguments` and returns its standard output.
    static QString pactl(const QStringList& arguments);

private:
    QStringList m_loaded;
    QString m_microphoneArguments;
};

} // namespace quorvel::test
