// The backend's sign-in and token answers, and the error bodies that come with refusals.
#include "FuzzInput.h"

#include "account/AuthService.h"
#include "account/AuthTokenResponse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray body = quorvel::fuzz::bytes(data, size).toByteArray();
    (void)quorvel::AuthTokenResponse::decode(body);
    (void)quorvel::AuthService::parseErrorMessage(body);
    return 0;
}
