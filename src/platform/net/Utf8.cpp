/*
 * Decodes in one stateless pass, so a sequence cut at the end counts as an error;
 * ConvertInitialBom keeps a leading BOM as U+FEFF.
 */
#include "platform/net/Utf8.h"

#include <QStringDecoder>

namespace quorvel {

std::optional<QString> decodeUtf8Strict(QByteArrayView bytes) {
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace quorvel
