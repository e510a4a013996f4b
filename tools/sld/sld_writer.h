// Shield neighbour files (".sld", beside each shield mesh): a big-endian
// u16 point count, then two tables with, per point, a u32 count and that
// many u16 polygon indices. The lists derived here give each point the
// polygons that contain it (both tables alike).
#pragma once

#include <vector>

#include "host/types.h"
#include "lwob/lwob_writer.h"

namespace sldtool {

using PointLists = std::vector<std::vector<u16>>;

// Per point, the polygons that use it, in polygon order, each once.
PointLists neighbourLists(const lwobwriter::Model& model);
// The file: the point count, then `first` and `second` (same length).
std::vector<u8> encode(const PointLists& first, const PointLists& second, size_t pointCount);
std::vector<u8> encodeForModel(const lwobwriter::Model& model);

}  // namespace sldtool
