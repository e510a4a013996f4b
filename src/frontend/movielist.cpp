/*
 * Decides from a path alone whether a movie is listed in "movies.lst". dialogHasMovie reads the
 * file once through movieListParse and keeps the result in g_list; each look-up then packs the
 * path into a 32-bit identifier with movieListIdentifier and searches the sorted identifiers. The
 * field widths worked out by the parser define the packing, so a MovieList must come from
 * movieListParse before it is asked anything.
 */
#include "frontend/movielist.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <optional>
#include <string_view>

#include "host/files.h"
#include "krx/core/bytes.h"
#include "krx/core/debug.h"
#include "krx/files/db.h"

namespace {

constexpr const char* kListFile = "movies.lst";
constexpr char kMovieExtension[] = "rpf";
constexpr int kIdentifierBits = 32;
constexpr int kKindBits = 1;
constexpr size_t kLeadingCharacters = 3;  // kind letter and two digits

struct MovieListState {
    std::optional<MovieList> list;
};
MovieListState g_list;

bool isDigit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

// The decimal value of the digits at the start of the text, or nothing
// when it passes `largest` (so never an overflow); no digits give 0.
std::optional<u32> leadingNumber(std::string_view text, u32 largest) {
    // The value is at most `largest` before each step, so 64 bits hold ten times it plus a digit.
    // With a largest of 99, "002.rpf" gives 2, while "123" goes 1, 12, 123 and is turned down at
    // the third digit.
    u64 value = 0;
    for (char c : text) {
        if (!isDigit(c)) break;
        value = value * 10 + static_cast<u64>(c - '0');
        if (value > largest) return std::nullopt;
    }
    return static_cast<u32>(value);
}

}  // namespace

// Counts the shifts until nothing is left: 5 is binary 101 and gives 3, 99 gives 7.
int movieFieldWidth(u32 value) {
    int width = 0;
    for (; value; value >>= 1) ++width;
    return width;
}

bool movieListParse(std::span<const u8> file, MovieList* out, std::string* why) {
    auto refuse = [&](const char* reason) {
        if (why) *why = reason;
        *out = MovieList{};
        return false;
    };
    *out = MovieList{};
    // Everything is read into a local list and moved to `out` at the very end, so a refusal
    // halfway never shows a partly filled list.
    ByteReader r(file);
    MovieList list;
    list.dmax = r.be32();
    list.kmax = r.be32();
    list.emax = r.be32();
    const u32 count = r.be32();
    if (!r.ok()) return refuse("header cut short");
    // Every name takes at least its zero byte.
    if (count > r.remaining()) return refuse("more names than the file holds");
    list.names.reserve(count);
    for (u32 i = 0; i < count; ++i) {
        const u8* start = file.data() + r.pos();
        const size_t left = r.remaining();
        const u8* zero = static_cast<const u8*>(std::memchr(start, 0, left));
        // A last name without its zero byte takes all that is left; the identifier count then has
        // nothing to read and the file is refused there.
        const size_t length = zero ? static_cast<size_t>(zero - start) : left;
        if (length > kMovieListNameMax) return refuse("a name longer than 79 characters");
        list.names.emplace_back(reinterpret_cast<const char*>(start), length);
        r.skip(zero ? length + 1 : length);
    }
    const u32 idCount = r.be32();
    if (!r.ok()) return refuse("no identifier count after the names");
    // Dividing what remains, not multiplying the count by 4, keeps the test free of overflow.
    if (idCount > r.remaining() / 4) return refuse("more identifiers than the file holds");
    list.ids.reserve(idCount);
    for (u32 i = 0; i < idCount; ++i) list.ids.push_back(r.be32());
    // movieListContains uses a binary search, which needs this order.
    std::sort(list.ids.begin(), list.ids.end());

    list.widthD = movieFieldWidth(list.dmax);
    list.widthN = movieFieldWidth(count);
    list.widthK = movieFieldWidth(list.kmax);
    list.widthE = movieFieldWidth(list.emax);
    // The fields must fit one 32-bit identifier, or identifiers would
    // lose bits and stand for other files.
    if (kKindBits + list.widthD + list.widthN + list.widthK + list.widthE > kIdentifierBits)
        return refuse("the identifier's fields need more than 32 bits");
    *out = std::move(list);
    return true;
}

bool movieListIdentifier(const MovieList& list, const char* path, u32* id) {
    if (!path) return false;
    const std::string_view p = path;
    // The character after the path's first dot: a digit or the movie
    // extension's first letter.
    const size_t firstDot = p.find('.');
    // The first dot of the whole path counts, so a dot in a folder name is the one examined.
    if (firstDot == std::string_view::npos || firstDot + 1 >= p.size()) return false;
    const char afterDot = p[firstDot + 1];
    if (!isDigit(afterDot) &&
        std::tolower(static_cast<unsigned char>(afterDot)) != kMovieExtension[0])
        return false;

    const size_t slash = p.find_last_of("/\\");
    const std::string_view base = slash == std::string_view::npos ? p : p.substr(slash + 1);
    if (base.size() < kLeadingCharacters || !isDigit(base[1]) || !isDigit(base[2])) return false;
    u32 kind;
    switch (base[0]) {
        case 'm':
        case 'M':
            kind = 1;
            break;
        case 'g':
        case 'G':
            kind = 0;
            break;
        default:
            return false;
    }
    const u32 twoDigits = static_cast<u32>((base[1] - '0') * 10 + (base[2] - '0'));
    if (twoDigits > list.dmax) return false;

    const size_t baseFirstDot = base.find('.');
    const size_t baseLastDot = base.rfind('.');
    if (baseFirstDot == std::string_view::npos || baseLastDot < kLeadingCharacters) return false;
    // What stands between the two digits and the last dot, less its trailing digits:
    // "G00KI002.rpf" gives "KI002" and then "KI".
    std::string_view name = base.substr(kLeadingCharacters, baseLastDot - kLeadingCharacters);
    while (!name.empty() && isDigit(name.back())) name.remove_suffix(1);
    // A name the list does not hold is not listed (never taken for the
    // first name).
    const auto found =
        std::find_if(list.names.begin(), list.names.end(),
                     [&](const std::string& n) { return host::equalNoCase(n, name); });
    if (found == list.names.end()) return false;
    const u32 index = static_cast<u32>(found - list.names.begin());

    const std::optional<u32> number =
        leadingNumber(base.substr(kLeadingCharacters + found->size()), list.kmax);
    if (!number) return false;

    const std::string_view extension = base.substr(baseFirstDot + 1);
    // "rpf" stands for the largest extension value; any other extension must start with a number
    // no larger than that, and one without digits counts as 0.
    u32 extensionValue = list.emax;
    if (!host::equalNoCase(extension, kMovieExtension)) {
        const std::optional<u32> e = leadingNumber(extension, list.emax);
        if (!e) return false;
        extensionValue = *e;
    }

    // The parser allows the four widths 31 bits together, so no shift reaches 32. With widths 5,
    // 4, 7 and 3, kind 1, digits 05, name index 3, number 12 and extension 7 the value grows 1,
    // 37, 595, 76172, 609383.
    u32 value = kind;
    value = (value << list.widthD) + twoDigits;
    value = (value << list.widthN) + index;
    value = (value << list.widthK) + *number;
    value = (value << list.widthE) + extensionValue;
    *id = value;
    return true;
}

bool movieListContains(const MovieList& list, const char* path) {
    u32 id = 0;
    return movieListIdentifier(list, path, &id) &&
           std::binary_search(list.ids.begin(), list.ids.end(), id);
}

int dialogHasMovie(const char* path) {
    if (!g_list.list) {
        DbFile* f = db_fopen(kListFile, "rb");
        if (!f) {
            debug_printf("couldn't find movies.lst\n");
            return 0;
        }
        const long length = db_filelength(f);
        std::vector<u8> bytes(length > 0 ? static_cast<size_t>(length) : 0);
        const size_t read = bytes.empty() ? 0 : db_fread(bytes.data(), 1, bytes.size(), f);
        db_fclose(f);
        // After a short read only the bytes that arrived are parsed, not the zeros behind them.
        bytes.resize(read);
        MovieList list;
        std::string why;
        if (!movieListParse(bytes, &list, &why)) {
            debug_printf("movies.lst refused: %s\n", why.c_str());
            return 0;
        }
        if (list.ids.empty()) debug_printf("No id list\n");
        // Only a list that parsed is kept, so a refused file is opened and parsed again on the
        // next call, just like a missing one. A list without identifiers is kept and answers 0.
        g_list.list = std::move(list);
    }
    return movieListContains(*g_list.list, path) ? 1 : 0;
}

const MovieList* movieListLoaded() { return g_list.list ? &*g_list.list : nullptr; }

void movieListFree() { g_list.list.reset(); }

void movieListReset() { g_list = MovieListState{}; }
