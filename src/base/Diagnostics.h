#pragma once

#include <QString>

#include <functional>

namespace quorvel {

/// Diagnostic and timing lines ("[AppState] …", "[PERF] …") printed to standard output.
/// Tests swap the sink to read them. Any thread.
class Diagnostics {
public:
    using Sink = std::function<void(const QString& line)>;

    /// Prints one line as it stands.
    static void line(const QString& text);
    /// Replaces where lines go (standard output when empty); returns the previous sink.
    static Sink setSink(Sink sink);
};

} // namespace quorvel
