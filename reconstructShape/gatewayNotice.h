// An error or a warning for the gateway to raise after the core returned
// and every C++ object of the call was released: raising does not return,
// and on some hosts it skips destructors.
#pragma once

#include <cstddef>

struct GatewayNotice {
    char identifier[128];
    char message[2048];
};

// notice <- identifier and message, each cut to its buffer.
void setNotice(GatewayNotice* notice, const char* identifier, const char* message);
