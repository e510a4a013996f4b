/*
 * Holds a single file-local link, copied in whole when set or reset to defaults.
 */
#include "station/frontlink.h"

namespace {
StationFrontLink g_link;
}  // namespace

void stationSetFrontLink(const StationFrontLink& link) { g_link = link; }
const StationFrontLink& stationFrontLink() { return g_link; }
void stationFrontLinkReset() { g_link = StationFrontLink{}; }
