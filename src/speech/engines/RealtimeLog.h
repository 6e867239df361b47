#pragma once

#include "base/ComponentLog.h"

namespace quorvel {

/// The realtime engine's log channel: category "com.quorvel.RealtimeSTT", prefix "RealtimeSTT: ".
inline const ComponentLog& realtimeLog() {
    static const ComponentLog log("RealtimeSTT", "RealtimeSTT: ");
    return log;
}

} // namespace quorvel
