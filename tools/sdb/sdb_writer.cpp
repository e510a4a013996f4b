#include "sdb/sdb_writer.h"

#include <cctype>
#include <set>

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
    size_t lineNo = 0;
    for (size_t start = 0; start < listing.size();) {
        size_t end = listing.find('\n', start);
        if (end == std::string_view::npos) end = listing.size();
        std::string_view line = listing.substr(start, end - start);
        start = end + 1;
        ++lineNo;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') continue;
        auto fail = [&](const std::string& why) {
            *error = "line " + std::to_string(lineNo) + ": " + why;
            return false;
        };
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) return fail("expected NUMBER=TEXT");
        std::string_view num = line.substr(first, eq - first);
        while (!num.empty() && (num.back() == ' ' || num.back() == '\t')) num.remove_suffix(1);
        if (num.empty() || num.size() > 7) return fail("bad entry number");
        size_t n = 0;
        for (char c : num) {
            if (!std::isdigit(static_cast<unsigned char>(c))) return fail("bad entry number");
            n = n * 10 + static_cast<size_t>(c - '0');
        }
        if (n >= kMaxEntries) return fail("entry number too large");
        if (!seen.insert(n).second) return fail("entry " + std::to_string(n) + " given twice");
        std::string text, why;
        if (!unescape(line.substr(eq + 1), &text, &why)) return fail(why);
        if (text.size() + 1 > kMaxRecord) return fail("text longer than 1,023 bytes");
        if (texts->size() <= n) texts->resize(n + 1);
        (*texts)[n] = std::move(text);
    }
    return true;
}

}  // namespace sdbtool
