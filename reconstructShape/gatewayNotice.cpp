/*
 * Copies both texts into the notice's own arrays, so it outlives the strings passed in.
 */
#include "reconstructShape/gatewayNotice.h"

#include <cstdio>

void setNotice(GatewayNotice* notice, const char* identifier, const char* message)
{
    std::snprintf(notice->identifier, sizeof notice->identifier, "%s", identifier);
    std::snprintf(notice->message, sizeof notice->message, "%s", message);
}
