#pragma once

#include <QLoggingCategory>
#include <QString>

namespace quorvel {

/// One component's unified-log channel: category "com.quorvel.<component>", every message
/// beginning with the component's prefix ("RealtimeSTT: "). Keep one static instance per
/// component. Never pass secrets or dictated text to it.
///
///     static const ComponentLog log("realtime", "RealtimeSTT: ");
///     log.info(QStringLiteral("Session started"));
class ComponentLog {
public:
    ComponentLog(const char* component, const char* prefix);
    ComponentLog(const ComponentLog&) = delete;
    ComponentLog& operator=(const ComponentLog&) = delete;

    const QLoggingCategory& category() const { return m_category; }
    const QString& prefix() const { return m_prefix; }

    void debug(const QString& message) const;
    void info(const QString& message) const;
    void warning(const QString& message) const;
    /// Errors and faults: QtCriticalMsg (which never aborts).
    void error(const QString& message) const;
    void fault(const QString& message) const { error(message); }

private:
    QByteArray m_name;
    QLoggingCategory m_category;
    QString m_prefix;
};

} // namespace quorvel
