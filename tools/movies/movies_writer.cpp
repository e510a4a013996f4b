/*
 * Packs movie file names into 32-bit identifiers and writes them, with the tables needed to
 * interpret them, as a big-endian list. A file name is split into kind, two-digit value, name,
 * number and extension, and each part becomes a bit field whose width follows from the list's
 * limits and its name count. Because those widths depend on the complete list, parsing a
 * description first collects every line, then settles names and limits, and only then computes
 * identifiers. Changing a limit or adding a name can therefore change the identifiers of all
 * files.
 */
#include "movies/movies_writer.h"

#include <algorithm>
#include <cctype>

#include "common/line_reader.h"

namespace moviestool {

namespace {

constexpr int kTotalBits = 32;

// Compares without regard to case. The casts matter because std::tolower is undefined for negative
// char values other than EOF.
bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool digit(char c) { return c >= '0' && c <= '9'; }

// "\"NAME\": ", the start of a message about a file name.
std::string quoted(std::string_view name) {
    std::string out(1, '"');
    out.append(name);
    out.append("\": ");
    return out;
}

// What a movie file name holds, before the source's tables give it an
// identifier.
struct FileParts {
    u32 kind = 0;
    u32 twoDigits = 0;
    std::string name;
    u64 number = 0;
    bool rpf = false;
    u64 extension = 0;  // when not "rpf"
};

// Splits the last path component, so "x/m03intro12.rpf" gives kind 1, twoDigits 3, name "intro",
// number 12 and rpf set. It checks only the form of the name; whether the parts fit a given list
// is left to identifierOf. On failure out may be partly filled.
bool splitFile(std::string_view path, FileParts* out, std::string* error) {
    const size_t slash = path.find_last_of("/\\");
    const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto fail = [&](const std::string& what) {
        if (error) *error = quoted(base) + what;
        return false;
    };
    if (base.size() < 3) return fail("too short");
    const char k = static_cast<char>(std::tolower(static_cast<unsigned char>(base[0])));
    if (k != 'm' && k != 'g') return fail("not an 'm' or 'g' movie");
    if (!digit(base[1]) || !digit(base[2])) return fail("no two digits after the letter");
    out->kind = k == 'm' ? 1 : 0;
    out->twoDigits = static_cast<u32>((base[1] - '0') * 10 + (base[2] - '0'));
    // The stem ends at the last dot but the extension starts after the first. A name with two dots
    // thus gets an extension containing a dot, which is neither "rpf" nor all digits, and is
    // refused.
    const size_t first = base.find('.');
    const size_t last = base.rfind('.');
    if (first == std::string_view::npos || last < 3) return fail("no extension");
    std::string_view stem = base.substr(3, last - 3);
    // Digits are taken off the end of the stem only, so digits inside a name stay part of it:
    // "a2b7" is name "a2b" and number 7. Without trailing digits the number is 0.
    size_t nameEnd = stem.size();
    while (nameEnd > 0 && digit(stem[nameEnd - 1])) --nameEnd;
    out->name = std::string(stem.substr(0, nameEnd));
    if (out->name.size() > kMaxName) return fail("name longer than 79 characters");
    out->number = 0;
    for (size_t i = nameEnd; i < stem.size(); ++i) {
        out->number = out->number * 10 + static_cast<u64>(stem[i] - '0');
        // Testing after each digit keeps the 64-bit value from wrapping, however many digits the
        // name has.
        if (out->number > 0xFFFFFFFFull) return fail("number too large");
    }
    const std::string_view extension = base.substr(first + 1);
    out->rpf = sameName(extension, "rpf");
    if (!out->rpf) {
        if (extension.empty()) return fail("empty extension");
        out->extension = 0;
        for (char c : extension) {
            if (!digit(c)) return fail("extension neither \"rpf\" nor a number");
            out->extension = out->extension * 10 + static_cast<u64>(c - '0');
            if (out->extension > 0xFFFFFFFFull) return fail("extension too large");
        }
    }
    return true;
}

// The leading 1 is the kind bit. The other terms must match the shifts in identifierOf, field for
// field.
int totalBits(const MovieListSource& s) {
    return 1 + fieldWidth(s.dmax) + fieldWidth(static_cast<u32>(s.names.size())) +
           fieldWidth(s.kmax) + fieldWidth(s.emax);
}

void put32(std::vector<u8>& out, u32 v) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<u8>(v >> shift));
}

}  // namespace

// The number of bits needed to hold any value from 0 to value: 5 gives 3, 8 gives 4, and 0 gives
// 0, so a field whose limit is zero takes no room.
int fieldWidth(u32 value) {
    int bits = 0;
    while (value) {
        ++bits;
        value >>= 1;
    }
    return bits;
}

// Leaves *id untouched on failure.
bool identifierOf(const MovieListSource& source, std::string_view path, u32* id,
                  std::string* error) {
    FileParts parts;
    if (!splitFile(path, &parts, error)) return false;
    auto fail = [&](const std::string& what) {
        if (error) *error = quoted(path) + what;
        return false;
    };
    // The first match wins, so if a name is listed twice, the later entry is never used for a
    // file.
    size_t index = 0;
    while (index < source.names.size() && !sameName(source.names[index], parts.name)) ++index;
    if (index == source.names.size()) return fail("name \"" + parts.name + "\" not listed");
    // An "rpf" file has no extension number of its own and takes the largest one, emax.
    const u64 extension = parts.rpf ? source.emax : parts.extension;
    // These limits keep each part inside its field; a larger value would spill into the field
    // above it when ORed in.
    if (parts.twoDigits > source.dmax) return fail("two-digit value above dmax");
    if (parts.number > source.kmax) return fail("number above kmax");
    if (extension > source.emax) return fail("extension above emax");
    if (totalBits(source) > kTotalBits) return fail("the fields need more than 32 bits");
    // The kind ends up in the highest used bit and the extension in the lowest. With dmax 12,
    // three names, kmax 5 and emax 1 the widths are 4, 2, 3 and 1; kind 1, digits 12, index 2,
    // number 5 and "rpf" build up as 1, 28, 114, 917, 1835.
    u64 value = parts.kind;
    value = (value << fieldWidth(source.dmax)) | parts.twoDigits;
    value = (value << fieldWidth(static_cast<u32>(source.names.size()))) | index;
    value = (value << fieldWidth(source.kmax)) | parts.number;
    value = (value << fieldWidth(source.emax)) | extension;
    *id = static_cast<u32>(value);
    return true;
}

// The limits and name count come before the identifiers, since a reader needs them to work out the
// field widths. Names end in a zero byte; the identifiers are preceded by their count.
std::vector<u8> writeMovieList(const MovieListSource& source) {
    std::vector<u8> out;
    put32(out, source.dmax);
    put32(out, source.kmax);
    put32(out, source.emax);
    put32(out, static_cast<u32>(source.names.size()));
    for (const std::string& name : source.names) {
        out.insert(out.end(), name.begin(), name.end());
        out.push_back(0);
    }
    put32(out, static_cast<u32>(source.ids.size()));
    for (u32 id : source.ids) put32(out, id);
    return out;
}

// Works on a local source and moves it to *out at the end, so a failed parse leaves the caller's
// value unchanged.
bool parseDescription(std::string_view text, MovieListSource* out, std::string* error) {
    MovieListSource s;
    bool haveD = false, haveK = false, haveE = false;
    struct FileLine {
        int line;
        std::string path;
    };
    std::vector<FileLine> files;
    std::vector<u32> explicitIds;
    toolio::LineReader lines(text, toolio::Comments::HashLine);
    while (lines.next()) {
        toolio::WordReader words(lines.line());
        const std::string_view key = words.keyword();
        if (key == "dmax" || key == "kmax" || key == "emax") {
            u32 value = 0;
            if (!words.read(&value) || words.more())
                return lines.fail(error, "expected \"" + std::string(key) + " NUMBER\"");
            (key == "dmax" ? s.dmax : key == "kmax" ? s.kmax : s.emax) = value;
            (key == "dmax" ? haveD : key == "kmax" ? haveK : haveE) = true;
        } else if (key == "name") {
            const std::string_view name = toolio::trimBlanks(toolio::afterFirstWord(lines.line()));
            if (name.size() > kMaxName) return lines.fail(error, "name longer than 79 characters");
            s.names.emplace_back(name);
        } else if (key == "file") {
            std::string path;
            if (!words.read(&path) || words.more())
                return lines.fail(error, "expected \"file NAME\"");
            FileParts parts;
            std::string why;
            // The parts are thrown away here; splitting now lets a malformed name be reported
            // against its own line.
            if (!splitFile(path, &parts, &why)) return lines.fail(error, why);
            files.push_back({lines.number(), path});
        } else if (key == "id") {
            u32 id = 0;
            if (!words.read(&id) || words.more())
                return lines.fail(error, "expected \"id NUMBER\"");
            explicitIds.push_back(id);
        } else {
            return lines.fail(error, "unknown line \"" + std::string(key) + "\"");
        }
    }

    // The files' names join the list; the largest values default to what
    // the files need.
    u64 maxD = 0, maxK = 0, maxE = 0;
    bool anyRpf = false;
    for (const FileLine& f : files) {
        FileParts parts;
        // The result can be ignored because the same path already passed this split when its line
        // was read.
        splitFile(f.path, &parts, nullptr);
        // Listed names keep their positions and new ones are appended in file order. The
        // comparison ignores case, so the first spelling met is the one stored.
        if (std::none_of(s.names.begin(), s.names.end(),
                         [&](const std::string& n) { return sameName(n, parts.name); }))
            s.names.push_back(parts.name);
        maxD = std::max<u64>(maxD, parts.twoDigits);
        maxK = std::max(maxK, parts.number);
        if (parts.rpf)
            anyRpf = true;
        else
            maxE = std::max(maxE, parts.extension);
    }
    if (!haveD) s.dmax = static_cast<u32>(maxD);
    if (!haveK) s.kmax = static_cast<u32>(maxK);
    // The extra step keeps "rpf" apart from the numbered extensions: with files ending in .0, .3
    // and .rpf, emax becomes 4 and only the "rpf" file gets 4.
    if (!haveE) s.emax = static_cast<u32>(anyRpf ? maxE + 1 : maxE);
    if (totalBits(s) > kTotalBits) {
        if (error)
            *error = toolio::lineMessage(lines.number(), "the fields need more than 32 bits");
        return false;
    }
    for (const FileLine& f : files) {
        u32 id = 0;
        std::string why;
        // Can still fail when the description sets a limit itself, such as a kmax below a file's
        // number; the saved line number then points at that file.
        if (!identifierOf(s, f.path, &id, &why)) {
            if (error) *error = toolio::lineMessage(f.line, why);
            return false;
        }
        s.ids.push_back(id);
    }
    // Identifiers given as numbers follow those of the files wherever their lines stood, and are
    // copied without a check against the limits.
    s.ids.insert(s.ids.end(), explicitIds.begin(), explicitIds.end());
    *out = std::move(s);
    return true;
}

}  // namespace moviestool
