/*
 * Defines the provider's virtual destructor and a load() that does nothing.
 */
#include "rtcdeviceprovider.h"

RtcDeviceProvider::~RtcDeviceProvider() = default;

void RtcDeviceProvider::load()
{
}
