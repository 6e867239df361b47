/*
 * Falls back to the system clock and the shared audit logger when the services leave either
 * pointer null.
 */
#include "core/DictationServices.h"

#include "privacy/AuditLogger.h"

namespace quorvel {

Clock& DictationServices::clockOrSystem() const {
    return clock ? *clock : Clock::system();
}

AuditLogger& DictationServices::auditLogger() const {
    return audit ? *audit : AuditLogger::shared();
}

} // namespace quorvel
