#pragma once

// What each fuzz target defines: one input, any bytes. The same entry point serves libFuzzer
// (scripts/fuzz) and the corpus replay that runs as an ordinary test.
#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace quorvel::fuzz {

inline QByteArrayView bytes(const uint8_t* data, size_t size) {
    return QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size));
}

/// Splits the input at its first NUL byte: two texts for targets that take two.
inline std::pair<QByteArray, QByteArray> splitAtNul(QByteArrayView input) {
    const qsizetype at = input.indexOf('\0');
    if (at < 0)
        return {input.toByteArray(), QByteArray()};
    return {input.first(at).toByteArray(), input.sliced(at + 1).toByteArray()};
}

} // namespace quorvel::fuzz
