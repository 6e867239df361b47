#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quorvel {

/// Decodes `bytes` as UTF-8, strictly: any invalid or truncated sequence (a stray continuation
/// byte, an overlong form, an encoded surrogate, a sequence cut at the end) yields nothing rather
/// than replacement characters. A leading byte-order mark is kept as U+FEFF.
std::optional<QString> decodeUtf8Strict(QByteArrayView bytes);

} // namespace quorvel
