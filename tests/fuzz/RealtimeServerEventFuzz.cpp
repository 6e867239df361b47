// Frames of the realtime transcription socket, and the ephemeral-token answer that opens it.
#include "FuzzInput.h"

#include "speech/engines/RealtimeProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView input = quorvel::fuzz::bytes(data, size);
    (void)quorvel::RealtimeProtocol::decode(input);
    bool isObject = false;
    (void)quorvel::RealtimeProtocol::ephemeralToken(input.toByteArray(), &isObject);
    return 0;
}
