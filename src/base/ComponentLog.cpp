/*
 * Sends each message through the component's own logging category with the prefix in front, first
 * checking that the level is enabled, so a disabled message costs only that check.
 */
#include "base/ComponentLog.h"

namespace quorvel {

// m_category keeps m_name's bytes as its name, so m_name is declared first and lives as long as it
// does; QtInfoMsg leaves debug off unless logging rules enable it.
ComponentLog::ComponentLog(const char* component, const char* prefix)
    : m_name(QByteArray("com.quorvel.") + component)
    , m_category(m_name.constData(), QtInfoMsg)
    , m_prefix(QString::fromUtf8(prefix)) {}

void ComponentLog::debug(const QString& message) const {
    if (m_category.isDebugEnabled())
        QMessageLogger(nullptr, 0, nullptr, m_category.categoryName()).debug().noquote() << m_prefix + message;
}

void ComponentLog::info(const QString& message) const {
    if (m_category.isInfoEnabled())
        QMessageLogger(nullptr, 0, nullptr, m_category.categoryName()).info().noquote() << m_prefix + message;
}

void ComponentLog::warning(const QString& message) const {
    if (m_category.isWarningEnabled())
        QMessageLogger(nullptr, 0, nullptr, m_category.categoryName()).warning().noquote() << m_prefix + message;
}

void ComponentLog::error(const QString& message) const {
    if (m_category.isCriticalEnabled())
        QMessageLogger(nullptr, 0, nullptr, m_category.categoryName()).critical().noquote() << m_prefix + message;
}

} // namespace quorvel
