/*
 * Turns a list of members, or a directory on the host, into the bytes of one archive.
 * packDirectory reads the files, lets chooseKind settle how each is packed and hands them to
 * buildArchive. That sorts the names into a map of maps, encodes the data, works out the offsets
 * and then writes, because the directory comes before the data it points to. normalise brings
 * names to one form, both for the archive's keys and for matching rules. Failures come back as an
 * empty result or false, with a message.
 */
#include "pack/archive_writer.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "host/files.h"
#include "krx/core/bytes.h"
#include "krx/files/db.h"
#include "krx/files/strmap.h"
#include "pack/lzss_encoder.h"

namespace pack {

namespace {

constexpr size_t kMapHeader = 16;
constexpr size_t kEntrySize = 16;

// Gives a name the form used for keys: "./data/a.txt" becomes "DATA\A.TXT". The slashes are turned
// first, so the two prefix steps need to look for backslashes only.
std::string normalise(std::string_view name) {
    std::string s(name);
    std::replace(s.begin(), s.end(), '/', '\\');
    if (s.rfind(".\\", 0) == 0) s.erase(0, 2);
    while (!s.empty() && s[0] == '\\') s.erase(0, 1);
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Keeps both levels of the map in strmap_compare's order, so iterating them writes the keys in
// that order. It also decides what counts as a duplicate: two names that compare equal.
struct KeyLess {
    bool operator()(const std::string& a, const std::string& b) const {
        return strmap_compare(a.c_str(), b.c_str()) < 0;
    }
};

// packedSize is 0 except for a Compressed member, where it equals bytes.size().
struct Encoded {
    u32 kind;
    u32 packedSize;
    std::vector<u8> bytes;
};

Encoded encode(const ArchiveMember& m) {
    switch (m.kind) {
        case MemberKind::Stored:
            return {kDbKindStored, 0, m.data};
        case MemberKind::Blocks:
            return {kDbKindBlocks, 0, encodeBlocks(m.data)};
        case MemberKind::Compressed:
        default: {
            std::vector<u8> packed = lzssEncode(m.data);
            u32 n = static_cast<u32>(packed.size());
            return {kDbKindCompressed, n, std::move(packed)};
        }
    }
}

// The length goes into a single byte, which is why buildArchive checks names against kStrmapMaxKey
// beforehand.
void writeKey(ByteWriter& w, const std::string& key) {
    w.u8v(static_cast<u8>(key.size()));
    w.text(key);
}

}  // namespace

std::vector<u8> buildArchive(const std::vector<ArchiveMember>& members, std::string* error) {
    auto fail = [error](std::string message) {
        if (error) *error = std::move(message);
        return std::vector<u8>{};
    };
    // directory -> file name -> member index
    std::map<std::string, std::map<std::string, size_t, KeyLess>, KeyLess> dirs;
    // The root has an entry even when no member lies in it. An archive without members therefore
    // still has bytes, and packDirectory can take an empty result as failure.
    dirs[""];
    for (size_t i = 0; i < members.size(); ++i) {
        std::string path = normalise(members[i].name);
        size_t slash = path.rfind('\\');
        std::string dir = slash == std::string::npos ? "" : path.substr(0, slash);
        std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
        if (file.empty()) return fail("empty file name: " + members[i].name);
        if (file.size() > kStrmapMaxKey || dir.size() > kStrmapMaxKey)
            return fail("name too long: " + members[i].name);
        if (members[i].data.size() > 0xFFFFFFFFu)
            return fail("member too large: " + members[i].name);
        if (!dirs[dir].emplace(file, i).second) return fail("duplicate name: " + members[i].name);
        // Every ancestor directory gets a key, so listings find it.
        for (size_t s = dir.find('\\'); s != std::string::npos; s = dir.find('\\', s + 1))
            dirs[dir.substr(0, s)];
    }

    // Sizes the maps before anything is written; the sum must match the writes below byte for
    // byte, or the offsets shift. One root file "A" takes 16 + (1 + 0 + 16) + (1 + 1 + 16) = 51
    // bytes, so its data starts at 51.
    size_t header = kMapHeader;
    for (const auto& [dir, files] : dirs) {
        header += 1 + dir.size() + kMapHeader;
        for (const auto& [file, index] : files) header += 1 + file.size() + kEntrySize;
    }

    std::vector<Encoded> encoded;
    encoded.reserve(members.size());
    for (const ArchiveMember& m : members) encoded.push_back(encode(m));
    std::vector<u64> offsets(members.size());
    // Data lies in the order of `members`, not in key order; entries find it by index. The sum is
    // 64 bits wide so that it can pass 4 GB and be caught below.
    u64 at = header;
    for (size_t i = 0; i < members.size(); ++i) {
        offsets[i] = at;
        at += encoded[i].bytes.size();
    }
    if (at > 0xFFFFFFFFu) return fail("archive larger than 4 GB");

    ByteWriter w;
    // Directory map: no values.
    w.be32(static_cast<u32>(dirs.size()));
    w.be32(static_cast<u32>(dirs.size()));
    w.be32(0);
    w.be32(0);
    for (const auto& entry : dirs) writeKey(w, entry.first);
    for (const auto& [dir, files] : dirs) {
        w.be32(static_cast<u32>(files.size()));
        w.be32(static_cast<u32>(files.size()));
        w.be32(kEntrySize);
        w.be32(0);
        for (const auto& [file, index] : files) {
            writeKey(w, file);
            w.be32(encoded[index].kind);
            w.be32(static_cast<u32>(offsets[index]));
            w.be32(static_cast<u32>(members[index].data.size()));
            w.be32(encoded[index].packedSize);
        }
    }
    for (const Encoded& e : encoded) w.bytes(e.bytes.data(), e.bytes.size());
    return std::move(w.data());
}

bool parseKind(std::string_view text, MemberKind* kind) {
    if (text == "compressed") {
        *kind = MemberKind::Compressed;
    } else if (text == "stored") {
        *kind = MemberKind::Stored;
    } else if (text == "blocks") {
        *kind = MemberKind::Blocks;
    } else {
        return false;
    }
    return true;
}

MemberKind chooseKind(const PackOptions& options, std::string_view name,
                      const std::vector<u8>& data) {
    std::string path = normalise(name);
    std::string base =
        path.substr(path.rfind('\\') == std::string::npos ? 0 : path.rfind('\\') + 1);
    for (const KindRule& r : options.rules) {
        std::string pattern = normalise(r.pattern);
        // After normalising, *.TXT is tried on the file name A.TXT alone, while DOC\*.TXT is tried
        // on the whole path.
        const std::string& subject = pattern.find('\\') == std::string::npos ? base : path;
        if (host::wildcardMatch(pattern, subject)) return r.kind;
    }
    if (!options.automatic) return options.defaultKind;
    if (data.size() > kAutoBlockThreshold) return MemberKind::Blocks;
    // A trial run just to compare sizes: the result is dropped and encode compresses again. Equal
    // size counts as no gain.
    return lzssEncode(data).size() < data.size() ? MemberKind::Compressed : MemberKind::Stored;
}

bool packDirectory(const std::string& directory, const PackOptions& options,
                   std::vector<u8>* archive, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_directory(directory, ec)) {
        if (error) *error = "not a directory: " + directory;
        return false;
    }
    std::vector<ArchiveMember> members;
    for (auto it = fs::recursive_directory_iterator(directory, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string rel = fs::relative(it->path(), directory, ec).generic_string();
        std::ifstream in(it->path(), std::ios::binary);
        if (!in) {
            if (error) *error = "cannot read " + it->path().string();
            return false;
        }
        ArchiveMember m;
        m.name = rel;
        m.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        m.kind = chooseKind(options, rel, m.data);
        members.push_back(std::move(m));
    }
    if (ec) {
        if (error) *error = "cannot list " + directory + ": " + ec.message();
        return false;
    }
    std::string message;
    *archive = buildArchive(members, &message);
    if (archive->empty()) {
        if (error) *error = message;
        return false;
    }
    return true;
}

}  // namespace pack
