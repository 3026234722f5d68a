// libFuzzer entry for the modeSmoother gateway through the stand-in runtime.
#include <cstddef>
#include <cstdint>

#include "tests/reliability/fuzzGatewayCheck.h"

// Checks one call of modeSmoother decoded from data; always returns 0.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    checkFuzzedCall(mexFunction, "modeSmoother", data, size);
    return 0;
}
