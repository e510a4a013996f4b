// Builds archives in the file database's format: a string map of
// directories, one string map of files per directory (names upper-cased,
// 16-byte big-endian entries), then the members' data, each stored raw,
// LZSS-compressed whole or LZSS-compressed in 16 KB blocks.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/types.h"

namespace pack {

enum class MemberKind { Compressed, Stored, Blocks };

struct ArchiveMember {
    std::string name;  // path inside the archive, '\' or '/' between components
    std::vector<u8> data;
    MemberKind kind = MemberKind::Compressed;
};

// Returns the archive's bytes, or an empty vector with a message in
// `error` (duplicate or over-long names, an archive past 4 GB).
std::vector<u8> buildArchive(const std::vector<ArchiveMember>& members, std::string* error);

// How the packer picks a member's kind: rules of a wildcard pattern on the
// archive path (first match wins), else the default. "auto" packs large
// files in blocks and the others compressed whole, or stored when
// compression does not pay.
struct KindRule {
    std::string pattern;
    MemberKind kind;
};
struct PackOptions {
    bool automatic = true;
    MemberKind defaultKind = MemberKind::Compressed;
    std::vector<KindRule> rules;
};
constexpr size_t kAutoBlockThreshold = 65536;

bool parseKind(std::string_view text, MemberKind* kind);
MemberKind chooseKind(const PackOptions& options, std::string_view name,
                      const std::vector<u8>& data);

// Packs every file below a host directory. Returns false with a message.
bool packDirectory(const std::string& directory, const PackOptions& options,
                   std::vector<u8>* archive, std::string* error);

}  // namespace pack
