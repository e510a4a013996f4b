/*
 * Turns a text listing into the bytes of a string database in two separate steps. parseListing
 * reads NUMBER=TEXT lines, decodes each text through unescape and stores it at its entry number;
 * writeStringDatabase lays out the header, offset table and records from such a vector. Both apply
 * the same record limit, and errors come back as a message with false or an empty vector.
 */
#include "sdb/sdb_writer.h"

#include <set>

#include "common/line_reader.h"
#include "krx/core/bytes.h"

namespace sdbtool {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool unescape(std::string_view in, std::string* out, std::string* error) {
    out->clear();
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] != '\\') {
            *out += in[i];
            continue;
        }
        if (++i >= in.size()) {
            *error = "backslash at the end of a line";
            return false;
        }
        switch (in[i]) {
            case 'n':
                *out += '\n';
                break;
            case 'r':
                *out += '\r';
                break;
            case 't':
                *out += '\t';
                break;
            case '\\':
                *out += '\\';
                break;
            case 'x': {
                int hi = i + 1 < in.size() ? hexValue(in[i + 1]) : -1;
                int lo = i + 2 < in.size() ? hexValue(in[i + 2]) : -1;
                // Both digits are required, and \x00 is refused because writeStringDatabase
                // accepts no zero byte inside a text. \x41 gives 4 * 16 + 1 = 65; a third digit
                // would be ordinary text.
                if (hi < 0 || lo < 0 || (hi == 0 && lo == 0)) {
                    *error = "bad \\x escape";
                    return false;
                }
                *out += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            default:
                *error = std::string("unknown escape \\") + in[i];
                return false;
        }
    }
    return true;
}

}  // namespace

std::vector<u8> writeStringDatabase(const std::vector<std::string>& texts, std::string* error) {
    ByteWriter w;
    w.text("SDBA");
    w.be32(1);
    w.be32(static_cast<u32>(texts.size()));
    // The first record follows the 12 header bytes and the 4-byte offsets. For Helm and an empty
    // text the offsets are 12 + 8 = 20 and 20 + 4 + 5 = 29, so this sum must match what the second
    // loop writes.
    u64 at = 12 + 4 * u64(texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].size() + 1 > kMaxRecord || texts[i].find('\0') != std::string::npos) {
            if (error) *error = "entry " + std::to_string(i) + " is too long or holds a zero byte";
            return {};
        }
        w.be32(static_cast<u32>(at));
        at += 4 + texts[i].size() + 1;
    }
    for (const std::string& t : texts) {
        w.be32(static_cast<u32>(t.size() + 1));
        w.text(t);
        w.u8v(0);
    }
    return std::move(w.data());
}

bool parseListing(std::string_view listing, std::vector<std::string>* texts, std::string* error) {
    texts->clear();
    std::set<size_t> seen;
    toolio::LineReader lines(listing, toolio::Comments::HashLine);
    while (lines.next()) {
        std::string_view line = lines.line();
        if (line.back() == '\r') line.remove_suffix(1);
        const size_t eq = line.find('=');
        if (eq == std::string_view::npos) return lines.fail(error, "expected NUMBER=TEXT");
        // Digits only, seven at most; from 1,000,000 up it is too large.
        const std::string_view num = toolio::trimBlanks(line.substr(0, eq));
        size_t n = 0;
        if (num.size() > 7 || num.find_first_not_of("0123456789") != std::string_view::npos ||
            !toolio::parseInteger<size_t>(num, &n, 0, 9999999))
            return lines.fail(error, "bad entry number");
        if (n >= kMaxEntries) return lines.fail(error, "entry number too large");
        // An entry left out and one listed with an empty text look alike in texts, so the set
        // tracks repeats.
        if (!seen.insert(n).second)
            return lines.fail(error, "entry " + std::to_string(n) + " given twice");
        std::string text, why;
        if (!unescape(line.substr(eq + 1), &text, &why)) return lines.fail(error, why);
        if (text.size() + 1 > kMaxRecord) return lines.fail(error, "text longer than 1,023 bytes");
        // Numbers may come in any order: 5 and then 2 grows the vector once, to six entries, with
        // the gaps left as empty texts.
        if (texts->size() <= n) texts->resize(n + 1);
        (*texts)[n] = std::move(text);
    }
    return true;
}

}  // namespace sdbtool
