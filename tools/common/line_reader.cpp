/*
 * Cuts text into numbered lines, lines into words, and words into checked numbers.
 * LineReader::next draws on nextRaw and drops what the comment rule excludes, while WordReader
 * feeds the words of one line to the number parsers. Lines and most words are views into the
 * caller's text, which must outlive them; splitQuotedWords copies instead.
 */
#include "common/line_reader.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace toolio {

bool LineReader::nextRaw() {
    if (rest_.empty()) return false;
    const size_t end = rest_.find('\n');
    line_ = rest_.substr(0, end);
    // Without a '\n' the rest is dropped by its size, since npos + 1 would wrap to 0 and the same
    // line would come back forever.
    rest_.remove_prefix(end == std::string_view::npos ? rest_.size() : end + 1);
    ++number_;
    return true;
}

bool LineReader::skipped() const {
    switch (comments_) {
        case Comments::None:
            return false;
        // Only the very first character counts here, so a line holding just a blank, or a '#'
        // after one, is kept.
        case Comments::HashColumn1:
            return line_.empty() || line_[0] == '#';
        case Comments::HashLine: {
            const size_t first = line_.find_first_not_of(kBlanks);
            return first == std::string_view::npos || line_[first] == '#';
        }
        // Relies on next having cut the comment already, so a line that held only a comment is
        // blank by now.
        case Comments::HashToEnd:
            return line_.find_first_not_of(kBlanks) == std::string_view::npos;
    }
    return false;
}

bool LineReader::next() {
    while (nextRaw()) {
        // Without a '#', find gives npos and substr keeps the whole line. Lines fetched through
        // nextRaw directly keep their comments.
        if (comments_ == Comments::HashToEnd) line_ = line_.substr(0, line_.find('#'));
        if (!skipped()) return true;
    }
    return false;
}

std::string LineReader::message(std::string_view what) const { return lineMessage(number_, what); }

// Always returns false, so a parser can report and leave in one return statement.
bool LineReader::fail(std::string* error, std::string_view what) const {
    if (error) *error = message(what);
    return false;
}

std::string lineMessage(int number, std::string_view what) {
    return "line " + std::to_string(number) + ": " + std::string(what);
}

std::vector<std::string_view> splitWords(std::string_view line) {
    std::vector<std::string_view> words;
    for (size_t at = line.find_first_not_of(kBlanks); at != std::string_view::npos;) {
        const size_t end = line.find_first_of(kBlanks, at);
        words.push_back(line.substr(at, end == std::string_view::npos ? end : end - at));
        // Runs of blanks count as one separator, and npos ends the loop, so trailing blanks add no
        // empty word.
        at = end == std::string_view::npos ? end : line.find_first_not_of(kBlanks, end);
    }
    return words;
}

// Finds the first word, the blank after it, then the next non-blank, each search running only if
// the last one succeeded. Blanks at the end of the line are kept; a single word gives an empty
// view.
std::string_view afterFirstWord(std::string_view line) {
    size_t at = line.find_first_not_of(kBlanks);
    if (at != std::string_view::npos) at = line.find_first_of(kBlanks, at);
    if (at != std::string_view::npos) at = line.find_first_not_of(kBlanks, at);
    return at == std::string_view::npos ? std::string_view() : line.substr(at);
}

bool splitQuotedWords(std::string_view line, bool hashEndsLine, std::vector<std::string>* words) {
    words->clear();
    size_t at = 0;
    while (at < line.size()) {
        if (kBlanks.find(line[at]) != std::string_view::npos) {
            ++at;
            continue;
        }
        // Tested only where a word starts, so a#b stays one word.
        if (hashEndsLine && line[at] == '#') break;
        // A quote opens a word only at its start. The closing quote ends the word even with no
        // blank after it, so "a"b gives a and b, and "" gives an empty word.
        if (line[at] == '"') {
            const size_t close = line.find('"', at + 1);
            if (close == std::string_view::npos) return false;
            words->emplace_back(line.substr(at + 1, close - at - 1));
            at = close + 1;
            continue;
        }
        size_t end = line.find_first_of(kBlanks, at);
        if (end == std::string_view::npos) end = line.size();
        words->emplace_back(line.substr(at, end - at));
        at = end;
    }
    return true;
}

std::string_view trimBlanks(std::string_view text) {
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

namespace {

// The C library's readers skip leading white space and stop at a '\0':
// neither may pass for part of a token.
bool plainToken(std::string_view token) {
    return !token.empty() && !std::isspace(static_cast<unsigned char>(token[0])) &&
           token.find('\0') == std::string_view::npos;
}

}  // namespace

// On failure *out is left unchanged.
bool parseInteger(std::string_view token, i64 lo, i64 hi, i64* out, int base) {
    if (!plainToken(token)) return false;
    const std::string text(token);
    char* end = nullptr;
    // strtoll sets errno only on overflow and never clears it, so an old ERANGE would otherwise
    // reject a good number.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, base);
    // The end must match the token's full length, which refuses 12x as well as a token with no
    // digits.
    if (end != text.c_str() + text.size() || errno == ERANGE || value < lo || value > hi)
        return false;
    *out = value;
    return true;
}

namespace {

template <class F, class Read>
bool parseReal(std::string_view token, F* out, Read read) {
    // Hexadecimal floats are not numbers of our formats.
    if (!plainToken(token) || token.find_first_of("xX") != std::string_view::npos) return false;
    const std::string text(token);
    char* end = nullptr;
    const F value = read(text.c_str(), &end);
    // Refuses inf and nan as well as 1e999, which overflows to infinity. errno is not consulted,
    // so a value too small for the type is no error.
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return false;
    *out = value;
    return true;
}

}  // namespace

bool parseFloat(std::string_view token, float* out) {
    return parseReal(token, out, [](const char* s, char** end) { return std::strtof(s, end); });
}

bool parseDouble(std::string_view token, double* out) {
    return parseReal(token, out, [](const char* s, char** end) { return std::strtod(s, end); });
}

// The range applies to both forms. A quoted '5' is the code 53, while a bare 5 is the code 5.
bool parseCharCode(std::string_view token, int lo, int hi, int* out) {
    if (token.size() == 3 && token[0] == '\'' && token[2] == '\'') {
        const int code = static_cast<unsigned char>(token[1]);
        if (code < lo || code > hi) return false;
        *out = code;
        return true;
    }
    return parseInteger(token, out, lo, hi, 0);
}

bool WordReader::readOne(std::string* out) {
    // ok_ never returns to true, so callers can read several values and test only the last result.
    // The word index is touched only after more() has confirmed a word is there.
    ok_ = ok_ && more();
    if (ok_) *out = std::string(words_[next_++]);
    return ok_;
}

bool WordReader::readOne(float* out) {
    ok_ = ok_ && more() && parseFloat(words_[next_++], out);
    return ok_;
}

bool WordReader::readOne(double* out) {
    ok_ = ok_ && more() && parseDouble(words_[next_++], out);
    return ok_;
}

std::string badNumber(std::string_view token, i64 lo, i64 hi) {
    return "bad number \"" + std::string(token) + "\" (" + std::to_string(lo) + " to " +
           std::to_string(hi) + ")";
}

}  // namespace toolio
