// Writes string databases (.SDB): magic "SDBA", version 1, the entry
// count, one big-endian offset per entry, then length-prefixed records
// (the length counts the text's terminating zero; at most 1,024 bytes).
//
// The text listing it is built from holds one entry per line:
//
//   # comment
//   12=Helm
//   13=First line\nsecond line
//
// The number is the entry number; the text runs from after the '=' to the
// end of the line, with the escapes \n, \r, \t, \\ and \xHH. Blank and '#'
// lines are skipped. Entry numbers not listed get an empty text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/types.h"

namespace sdbtool {

constexpr size_t kMaxRecord = 1024;  // text plus terminator
constexpr size_t kMaxEntries = 1000000;

// Entry i of the database is texts[i]. Returns an empty vector with a
// message when a text is too long.
std::vector<u8> writeStringDatabase(const std::vector<std::string>& texts, std::string* error);

// Parses a listing into texts indexed by entry number.
bool parseListing(std::string_view listing, std::vector<std::string>* texts, std::string* error);

}  // namespace sdbtool
