// The stored shortcut bindings (JSON in the user's settings): read, and what is read written back.
#include "FuzzInput.h"

#include "system/HotkeyBindingStore.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray json = quorvel::fuzz::bytes(data, size).toByteArray();
    if (const auto store = quorvel::HotkeyBindingStore::fromJson(json)) {
        // Whatever was accepted survives its own round trip.
        const QByteArray written = store->toJson();
        const auto again = quorvel::HotkeyBindingStore::fromJson(written);
        if (!again || again->toJson() != written)
            std::abort();
    }
    return 0;
}
