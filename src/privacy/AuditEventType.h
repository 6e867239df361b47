#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace quorvel {

/// The kinds of audit record. The text form (`toRawValue`) is the case name and is what the
/// audit log stores; the order is fixed.
enum class AuditEventType {
    appLaunch,
    appClose,
    recordingStarted,
    recordingStopped,
    transcriptionRequested,
    transcriptionReceived,
    aiProcessingRequested,
    aiProcessingReceived,
    textInserted,
    settingsChanged,
    dataDeleted,
    dataExported,
    privacyModeToggled,
    error,
};

/// Every kind, in declaration order.
inline constexpr std::array<AuditEventType, 14> allAuditEventTypes{
    AuditEventType::appLaunch,
    AuditEventType::appClose,
    AuditEventType::recordingStarted,
    AuditEventType::recordingStopped,
    AuditEventType::transcriptionRequested,
    AuditEventType::transcriptionReceived,
    AuditEventType::aiProcessingRequested,
    AuditEventType::aiProcessingReceived,
    AuditEventType::textInserted,
    AuditEventType::settingsChanged,
    AuditEventType::dataDeleted,
    AuditEventType::dataExported,
    AuditEventType::privacyModeToggled,
    AuditEventType::error,
};

/// The stored text of `type`: its case name ("appLaunch", "dataDeleted", ...).
QString toRawValue(AuditEventType type);
/// The kind whose case name is `raw` exactly; nothing for any other text.
std::optional<AuditEventType> auditEventTypeFromRawValue(QStringView raw);

} // namespace quorvel
