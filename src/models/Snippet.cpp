/*
 * A new snippet with a fresh random id, a creation time read from `clock`, and a use count of
 * zero.
 */
#include "models/Snippet.h"

namespace quorvel {

Snippet Snippet::create(const QString& trigger, const QString& content, const QString& category,
                        const Clock& clock) {
    return Snippet{QUuid::createUuid(), trigger, content, category, clock.currentDateTimeUtc(), 0};
}

} // namespace quorvel
