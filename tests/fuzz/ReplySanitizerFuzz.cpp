// The clean-up model's reply made safe to insert. Input: the reply, a NUL byte, the dictation.
#include "FuzzInput.h"

#include "cleanup/ReplySanitizer.h"

#include <QString>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto [reply, original] = quorvel::fuzz::splitAtNul(quorvel::fuzz::bytes(data, size));
    (void)quorvel::ReplySanitizer::sanitize(QString::fromUtf8(reply), QString::fromUtf8(original));
    return 0;
}
