#pragma once

#include <QByteArray>

#include <optional>

/// Reads the clipboard as a browser does for a paste: it asks for the formats on offer, then for
/// the text as "text/plain;charset=utf-8" and as "UTF8_STRING", stamping each request with the
/// display server's time at the moment it makes it (not the time of the key that asked for the
/// paste). Gives the UTF8_STRING answer; nothing when the owner refuses it or does not answer
/// within two seconds. Blocks the calling thread meanwhile.
std::optional<QByteArray> pasteEachFormatAnew();
