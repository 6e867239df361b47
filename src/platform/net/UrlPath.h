#pragma once

#include <QString>
#include <QUrl>

namespace quorvel {

/// `base` with `relativePath` appended below its path, one slash between them:
/// "https://host/backend" and "https://host/backend/" with "api/chat" both give
/// "https://host/backend/api/chat". Query and fragment of `base` are kept.
QUrl withPathBelow(QUrl base, const QString& relativePath);

} // namespace quorvel
