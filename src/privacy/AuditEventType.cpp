/*
 * Converts audit event kinds to and from the text stored in the audit log. The reverse lookup is
 * built on the forward one, so a kind and its stored name can never disagree.
 */
#include "privacy/AuditEventType.h"

namespace quorvel {

QString toRawValue(AuditEventType type) {
    switch (type) {
    case AuditEventType::appLaunch:
        return QStringLiteral("appLaunch");
    case AuditEventType::appClose:
        return QStringLiteral("appClose");
    case AuditEventType::recordingStarted:
        return QStringLiteral("recordingStarted");
    case AuditEventType::recordingStopped:
        return QStringLiteral("recordingStopped");
    case AuditEventType::transcriptionRequested:
        return QStringLiteral("transcriptionRequested");
    case AuditEventType::transcriptionReceived:
        return QStringLiteral("transcriptionReceived");
    case AuditEventType::aiProcessingRequested:
        return QStringLiteral("aiProcessingRequested");
    case AuditEventType::aiProcessingReceived:
        return QStringLiteral("aiProcessingReceived");
    case AuditEventType::textInserted:
        return QStringLiteral("textInserted");
    case AuditEventType::settingsChanged:
        return QStringLiteral("settingsChanged");
    case AuditEventType::dataDeleted:
        return QStringLiteral("dataDeleted");
    case AuditEventType::dataExported:
        return QStringLiteral("dataExported");
    case AuditEventType::privacyModeToggled:
        return QStringLiteral("privacyModeToggled");
    case AuditEventType::error:
        return QStringLiteral("error");
    }
    // Reached only for a value outside the enumerators, such as one cast from an integer; the
    // empty string it returns matches no listed kind when read back.
    return {};
}

std::optional<AuditEventType> auditEventTypeFromRawValue(QStringView raw) {
    // A linear scan over the listed kinds with an exact, case-sensitive match, so "AppLaunch" or
    // "appLaunch " yields nothing. Only kinds present in allAuditEventTypes can be found.
    for (AuditEventType type : allAuditEventTypes) {
        if (raw == toRawValue(type))
            return type;
    }
    return std::nullopt;
}

} // namespace quorvel
