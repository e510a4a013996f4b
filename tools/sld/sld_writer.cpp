/*
 * Inverts a mesh from points per polygon to polygons per point and stores the result as big-endian
 * bytes.
 */
#include "sld/sld_writer.h"

#include "krx/core/bytes.h"

namespace sldtool {

namespace {

// The value written in place at the end, which grows by its size.
void put16(std::vector<u8>& out, u16 v) {
    // An offset is kept, not a pointer, because resize may move the buffer.
    const size_t at = out.size();
    out.resize(at + 2);
    storeBe16(out.data() + at, v);
}

void put32(std::vector<u8>& out, u32 v) {
    const size_t at = out.size();
    out.resize(at + 4);
    storeBe32(out.data() + at, v);
}

void putTable(std::vector<u8>& out, const PointLists& lists) {
    for (const std::vector<u16>& list : lists) {
        put32(out, static_cast<u32>(list.size()));
        for (u16 polygon : list) put16(out, polygon);
    }
}

}  // namespace

// Polygons are visited in ascending order, so comparing with the last entry is enough to catch
// repeats. Polygons (0,1,2) and (0,2,3) give the lists 0,1 / 0 / 0,1 / 1.
PointLists neighbourLists(const lwobwriter::Model& model) {
    PointLists lists(model.points.size());
    for (size_t p = 0; p < model.polygons.size(); ++p)
        for (u16 index : model.polygons[p].indices)
            // A polygon that uses a point twice is listed once.
            if (index < lists.size() && (lists[index].empty() || lists[index].back() != p))
                lists[index].push_back(static_cast<u16>(p));
    return lists;
}

// The tables carry no length of their own, so pointCount must equal the length of both.
std::vector<u8> encode(const PointLists& first, const PointLists& second, size_t pointCount) {
    std::vector<u8> out;
    put16(out, static_cast<u16>(pointCount));
    putTable(out, first);
    putTable(out, second);
    return out;
}

std::vector<u8> encodeForModel(const lwobwriter::Model& model) {
    const PointLists lists = neighbourLists(model);
    return encode(lists, lists, model.points.size());
}

}  // namespace sldtool
