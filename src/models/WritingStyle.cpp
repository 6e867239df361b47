#include "models/WritingStyle.h"

namespace quorvel {

// A fresh id, formality 3 (neutral), and empty instructions and example text.
WritingStyle WritingStyle::create(const QString& category) {
    return WritingStyle{QUuid::createUuid(), category, neutralFormality, QString(), QString()};
}

} // namespace quorvel
