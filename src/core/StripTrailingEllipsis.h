#pragma once

#include <QString>

namespace quorvel {

/// The text without the ellipses the realtime engine leaves at the end of a cut-off segment:
/// trailing "…" characters, then trailing "..." runs, then blanks at both ends (line breaks stay).
/// A "…" that becomes last only once the full stops are gone stays. Pure.
QString stripTrailingEllipsis(const QString& text);

} // namespace quorvel
