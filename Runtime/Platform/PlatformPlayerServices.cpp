#include "Runtime/Platform/PlatformPlayerServices.h"

void DeliverPlatformEvents() {}
void DispatchOneGameCenterCallback() {}
void AppNotifyFramerateChange(int) {}
void SendHardwareStatsOnce() {}
void ReleaseHardwareStatsRequest() {}
void CleanupPlatformInput() {}
