// Reading the tools' text descriptions: lines with their numbers, each
// format's comment rule, words, and numbers checked in full.
//
// Every parser reports an error as "line N: WHAT" (message()); the command
// lines print it after the file's name (toolio::fileError), so a message
// always names the file and the line.
#pragma once

#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "host/types.h"

namespace toolio {

// What separates words and makes a line blank (the '\r' of a line that
// ends in CR LF among them).
inline constexpr std::string_view kBlanks = " \t\r";

// The lines LineReader::next() passes over.
enum class Comments {
    None,         // none: every line comes back, blank ones too
    HashLine,     // blank lines, and lines whose first non-blank character is '#'
    HashColumn1,  // empty lines, and lines whose first character is '#'
    HashToEnd,    // text from the first '#' to the line's end, then lines left blank
};

// The lines of a text, split at '\n' (a last line without one counts; a
// final '\n' starts no empty line), numbered from 1.
class LineReader {
public:
    LineReader(std::string_view text, Comments comments) : rest_(text), comments_(comments) {}

    // Moves to the next line that is not a comment or blank; false after
    // the last line.
    bool next();
    // Moves to the next line whatever it holds (a block's body, a glyph's
    // rows); false after the last line.
    bool nextRaw();

    // The current line without its '\n' (a '\r' before it stays); with
    // HashToEnd, without its comment.
    std::string_view line() const { return line_; }
    // The current line's number; after the last line, the number of lines.
    int number() const { return number_; }

    // "line N: WHAT" for the current line.
    std::string message(std::string_view what) const;
    // Puts message(what) into *error (when given) and returns false.
    bool fail(std::string* error, std::string_view what) const;

private:
    bool skipped() const;

    std::string_view rest_;
    std::string_view line_;
    int number_ = 0;
    Comments comments_;
};

// "line N: WHAT": every parser's error message.
std::string lineMessage(int number, std::string_view what);

// ---- Words ----

// The words of a line, split at blanks.
std::vector<std::string_view> splitWords(std::string_view line);
// What follows a line's first word, blanks before it skipped ("name TEXT").
std::string_view afterFirstWord(std::string_view line);
// The words of a line where a word that begins with '"' runs to the next
// '"' (the quotes dropped, blanks kept). With hashEndsLine, a word that
// begins with '#' ends the line. False when a quote is not closed.
bool splitQuotedWords(std::string_view line, bool hashEndsLine, std::vector<std::string>* words);
// The text without the blanks at either end.
std::string_view trimBlanks(std::string_view text);

// ---- Numbers ----
// A token is read only when the whole of it is the number (no blanks, no
// characters after it) and the value is in range; a float must be finite.

// An integer in base 10, 16, or 0 (the C rules: "0x" hexadecimal, a
// leading 0 octal), with an optional sign.
bool parseInteger(std::string_view token, i64 lo, i64 hi, i64* out, int base = 10);

template <class T>
bool parseInteger(std::string_view token, T* out,
                  std::type_identity_t<T> lo = std::numeric_limits<T>::min(),
                  std::type_identity_t<T> hi = std::numeric_limits<T>::max(), int base = 10) {
    constexpr i64 kTop = std::numeric_limits<i64>::max();
    i64 top = kTop;  // the top of u64 reads as i64's
    if constexpr (std::is_signed_v<T> || sizeof(T) < sizeof(i64))
        top = static_cast<i64>(hi);
    else if (hi < static_cast<u64>(kTop))
        top = static_cast<i64>(hi);
    i64 value = 0;
    if (!parseInteger(token, static_cast<i64>(lo), top, &value, base)) return false;
    *out = static_cast<T>(value);
    return true;
}

// Decimal floats as the C library reads them ("1.5", "-2e3"), float and
// double each read directly (a float read as a double and narrowed may
// round differently).
bool parseFloat(std::string_view token, float* out);
bool parseDouble(std::string_view token, double* out);

// A character code: a quoted character ('A') or an integer in base 0.
bool parseCharCode(std::string_view token, int lo, int hi, int* out);

// A line's words read in order after its first word ("KEYWORD VALUE ..."):
// integers (decimal) and floats read whole, words as they stand.
class WordReader {
public:
    explicit WordReader(std::string_view line) : words_(splitWords(line)) {}

    // The first word; "" for a blank line.
    std::string_view keyword() const { return words_.empty() ? std::string_view() : words_[0]; }
    // Reads the next words into the values in turn. False once a word is
    // missing or not a value of its type; every read after that fails too.
    template <class... T>
    bool read(T*... values) {
        (void)(... && readOne(values));
        return ok_;
    }
    // Whether words remain unread.
    bool more() const { return next_ < words_.size(); }

private:
    bool readOne(std::string* out);
    bool readOne(float* out);
    bool readOne(double* out);
    template <class T>
    bool readOne(T* out) {
        ok_ = ok_ && more() && parseInteger(words_[next_++], out);
        return ok_;
    }

    std::vector<std::string_view> words_;
    size_t next_ = 1;
    bool ok_ = true;
};

// The message for a token that is not a number from lo to hi:
// "bad number "TOKEN" (LO to HI)".
std::string badNumber(std::string_view token, i64 lo, i64 hi);

}  // namespace toolio
