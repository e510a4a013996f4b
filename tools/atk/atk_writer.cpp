/*
 * Converts attack-point data between three forms: bytes, a readable listing and the File model
 * that sits between them. Writing a file takes text through parseListing into a File and then
 * through encode; dumping one takes bytes through decode and then listing. Both readers add to the
 * records already in the File they are given, so pass a fresh one, and both keep what was read
 * before an error. The numbering in List ties the parts together, as it indexes the keywords, a
 * record's lists and its count overrides.
 */
#include "atk/atk_writer.h"

#include <bit>
#include <cstdio>

#include "common/line_reader.h"

namespace atktool {

namespace {

// Must stay in the order of List, since findList returns the position here as the list's index.
// "subs" serves only the count statement; single sub-targets use the keyword "sub".
constexpr const char* kListNames[kListCount] = {"banks", "tubes", "nearbanks", "neartubes", "subs"};

void putWord(std::vector<u8>& out, u16 value) {
    out.push_back(static_cast<u8>(value >> 8));
    out.push_back(static_cast<u8>(value));
}

// Writes the float's bit pattern, high word first: 1.0 is 0x3F800000 and becomes 3F 80 00 00.
void putFloat(std::vector<u8>& out, float value) {
    const u32 bits = std::bit_cast<u32>(value);
    putWord(out, static_cast<u16>(bits >> 16));
    putWord(out, static_cast<u16>(bits));
}

// Reads big-endian values in sequence. It keeps a reference, so the vector must outlive it. A
// failed word read leaves the position alone, but real may already have taken its first word: with
// three bytes left it fails two bytes further on.
class ByteCursor {
public:
    explicit ByteCursor(const std::vector<u8>& bytes) : bytes_(bytes) {}
    bool word(u16* value) {
        if (at_ + 2 > bytes_.size()) return false;
        *value = static_cast<u16>(bytes_[at_] << 8 | bytes_[at_ + 1]);
        at_ += 2;
        return true;
    }
    bool signedWord(i16* value) {
        u16 w = 0;
        if (!word(&w)) return false;
        *value = static_cast<i16>(w);
        return true;
    }
    bool real(float* value) {
        u16 high = 0, low = 0;
        if (!word(&high) || !word(&low)) return false;
        *value = std::bit_cast<float>(static_cast<u32>(high) << 16 | low);
        return true;
    }
    size_t at() const { return at_; }

private:
    const std::vector<u8>& bytes_;
    size_t at_ = 0;
};

int findList(std::string_view name) {
    for (int i = 0; i < kListCount; ++i)
        if (name == kListNames[i]) return i;
    return -1;
}

// Appends the words from index `from` on. On a bad word, the values before it stay in `out`.
bool readValues(const std::vector<std::string_view>& words, size_t from, std::vector<i16>* out) {
    for (size_t i = from; i < words.size(); ++i) {
        i16 value = 0;
        if (!toolio::parseInteger(words[i], &value)) return false;
        out->push_back(value);
    }
    return true;
}

// Each value brings its own leading space, so an empty list leaves the bare keyword, which
// parseListing accepts.
std::string values(const std::vector<i16>& list) {
    std::string text;
    for (i16 v : list) {
        text += ' ';
        text += std::to_string(v);
    }
    return text;
}

std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    return text;
}

}  // namespace

std::vector<u8> encode(const File& file) {
    std::vector<u8> out;
    putWord(out, file.version);
    // An override changes only the number written. All records still follow, so "records 5" with
    // two records makes a file that ends too soon for its count.
    putWord(out,
            static_cast<u16>(file.recordCount.value_or(static_cast<i16>(file.records.size()))));
    for (const Record& r : file.records) {
        for (float v : r.offset) putFloat(out, v);
        for (i16 v : r.hull) putWord(out, static_cast<u16>(v));
        for (int l = 0; l < 4; ++l) {
            const std::vector<i16>& list = r.lists[static_cast<size_t>(l)];
            putWord(out, static_cast<u16>(r.counts[static_cast<size_t>(l)].value_or(
                             static_cast<i16>(list.size()))));
            for (i16 v : list) putWord(out, static_cast<u16>(v));
        }
        putWord(out, static_cast<u16>(r.counts[kSubs].value_or(static_cast<i16>(r.subs.size()))));
        for (const auto& s : r.subs)
            for (i16 v : s) putWord(out, static_cast<u16>(v));
    }
    return out;
}

bool decode(const std::vector<u8>& bytes, File* file, std::string* error) {
    ByteCursor in(bytes);
    // Returns false so that callers can report and leave in one statement. The position is where
    // reading stopped: a negative record count gives "byte 4", just past the four header bytes.
    auto fail = [&](const char* what) {
        *error = "byte " + std::to_string(in.at()) + ": " + what;
        return false;
    };
    i16 records = 0;
    if (!in.word(&file->version) || !in.signedWord(&records)) return fail("short header");
    if (records < 0) return fail("negative record count");
    for (int i = 0; i < records; ++i) {
        Record r;
        for (float& v : r.offset)
            if (!in.real(&v)) return fail("short offset");
        for (i16& v : r.hull)
            if (!in.signedWord(&v)) return fail("short hull aim point");
        // Passes 0 to 3 fill the index lists; pass 4 reads the sub-targets, which have the same
        // kind of count but seven words an entry.
        for (int l = 0; l <= 4; ++l) {
            i16 count = 0;
            if (!in.signedWord(&count)) return fail("short count");
            if (count < 0) return fail("negative count");
            for (int k = 0; k < count; ++k) {
                if (l < 4) {
                    i16 v = 0;
                    if (!in.signedWord(&v)) return fail("short list");
                    r.lists[static_cast<size_t>(l)].push_back(v);
                } else {
                    std::array<i16, 7> s{};
                    for (i16& v : s)
                        if (!in.signedWord(&v)) return fail("short sub-target");
                    r.subs.push_back(s);
                }
            }
        }
        // Reached only once the whole record has been read, so a damaged one is never added in
        // part.
        file->records.push_back(std::move(r));
    }
    if (in.at() != bytes.size()) return fail("bytes after the last record");
    return true;
}

bool parseListing(std::string_view text, File* file, std::string* error) {
    toolio::LineReader lines(text, toolio::Comments::HashLine);
    while (lines.next()) {
        const std::vector<std::string_view> words = toolio::splitWords(lines.line());
        const std::string_view key = words[0];
        // Looked up afresh for each line, because adding a record can move the vector's storage
        // and leave an older pointer dangling.
        Record* r = file->records.empty() ? nullptr : &file->records.back();
        if (key == "version") {
            if (words.size() != 2 || !toolio::parseInteger(words[1], &file->version))
                return lines.fail(error, "expected \"version N\"");
        } else if (key == "records") {
            i16 n = 0;
            if (words.size() != 2 || !toolio::parseInteger(words[1], &n))
                return lines.fail(error, "expected \"records N\"");
            file->recordCount = n;
        } else if (key == "record") {
            // Built aside, so a bad offset adds no record.
            Record added;
            if (words.size() != 4) return lines.fail(error, "expected \"record X Y Z\"");
            for (int i = 0; i < 3; ++i)
                if (!toolio::parseFloat(words[static_cast<size_t>(i) + 1], &added.offset[i]))
                    return lines.fail(error, "bad offset");
            file->records.push_back(std::move(added));
        } else if (!r) {
            return lines.fail(error, std::string(key) + " before any record");
        } else if (key == "hull") {
            std::vector<i16> v;
            // Five words are the keyword and four values, which keeps v[i] in range below. The
            // hull changes only after all four have parsed.
            if (words.size() != 5 || !readValues(words, 1, &v))
                return lines.fail(error, "expected \"hull R S A P\"");
            for (size_t i = 0; i < 4; ++i) r->hull[i] = v[i];
        } else if (key == "sub") {
            std::vector<i16> v;
            if (words.size() != 8 || !readValues(words, 1, &v))
                return lines.fail(error, "expected \"sub K P ID A S POLY SHIELD\"");
            std::array<i16, 7> s{};
            for (size_t i = 0; i < 7; ++i) s[i] = v[i];
            r->subs.push_back(s);
        } else if (key == "count") {
            // The word count is tested first, so words[1] and words[2] are read only when they
            // exist.
            const int list = words.size() == 3 ? findList(words[1]) : -1;
            i16 n = 0;
            if (list < 0 || !toolio::parseInteger(words[2], &n))
                return lines.fail(error, "expected \"count LIST N\"");
            r->counts[static_cast<size_t>(list)] = n;
        } else if (const int list = findList(key); list >= 0 && list < kSubs) {
            // Values append, so "banks 1 2" followed by "banks 3" gives 1 2 3.
            if (!readValues(words, 1, &r->lists[static_cast<size_t>(list)]))
                return lines.fail(error, "bad index");
        } else {
            return lines.fail(error, "unknown statement " + std::string(key));
        }
    }
    return true;
}

std::string listing(const File& file) {
    std::string out = "version " + std::to_string(file.version) + "\n";
    for (const Record& r : file.records) {
        out += "record " + number(r.offset[0]) + " " + number(r.offset[1]) + " " +
               number(r.offset[2]) + "\n";
        // The braces build a temporary vector from the array's range, as values takes only
        // vectors.
        out += "hull" + values({r.hull.begin(), r.hull.end()}) + "\n";
        for (int l = 0; l < 4; ++l)
            out += kListNames[l] + values(r.lists[static_cast<size_t>(l)]) + "\n";
        for (const auto& s : r.subs) out += "sub" + values({s.begin(), s.end()}) + "\n";
    }
    return out;
}

}  // namespace atktool
