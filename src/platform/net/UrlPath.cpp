/*
 * Adds a slash only when the base path lacks one, then appends the relative path unchanged.
 */
#include "platform/net/UrlPath.h"

namespace quorvel {

QUrl withPathBelow(QUrl base, const QString& relativePath) {
    QString basePath = base.path();
    if (!basePath.endsWith(QLatin1Char('/')))
        basePath += QLatin1Char('/');
    base.setPath(basePath + relativePath);
    return base;
}

} // namespace quorvel
