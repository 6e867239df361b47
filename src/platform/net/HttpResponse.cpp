/*
 * Looks up a response header by name, ignoring case, and returns the first match.
 */
#include "platform/net/HttpResponse.h"

namespace quorvel {

QByteArray HttpResponse::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

} // namespace quorvel
