#include "platform/net/HttpRequest.h"

#include <cstring>

namespace quorvel {

void HttpRequest::setHeader(const QByteArray& name, const QByteArray& value) {
    headers.removeIf([&](const auto& entry) { return entry.first.compare(name, Qt::CaseInsensitive) == 0; });
    headers.append({name, value});
}

void wipeSharedBytes(const QByteArray& bytes) {
    // Writing through constData() is deliberate: a non-const access would detach and wipe a fresh
    // copy, leaving the shared original intact. Only heap storage (isMutable) may be written;
    // raw or static data may live in read-only memory.
    if (bytes.isEmpty() || !const_cast<QByteArray&>(bytes).data_ptr().isMutable())
        return;
    volatile char* data = const_cast<char*>(bytes.constData());
    for (qsizetype i = 0; i < bytes.size(); ++i)
        data[i] = 0;
}

} // namespace quorvel
