// One line of the audit log as the reader parses it back.
#include "FuzzInput.h"

#include "privacy/AuditLogEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (const auto entry = quorvel::AuditLogEntry::fromJson(quorvel::fuzz::bytes(data, size).toByteArray()))
        (void)entry->toJson();
    return 0;
}
