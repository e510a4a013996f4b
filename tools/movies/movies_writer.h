// Writes the movie list "movies.lst": four big-endian words (the largest
// two-digit value Dmax, the largest number Kmax, the largest extension
// value Emax, the name count N), the N names each ended by a zero byte,
// the identifier count M and the M identifiers, big-endian.
//
// A movie file's identifier is built from its file name (the part after
// the last '/' or '\'): a kind bit (1 for 'm', 0 for 'g'), the two digits
// that follow, the index of its name (the letters up to the last dot,
// trailing digits dropped) among the names, the number after the name and
// the extension's value ("rpf" is Emax, digits their value), each field as
// many bits wide as its largest value needs (the name index as N needs).
//
// The text description it is built from:
//
//   # comment
//   dmax 99            the largest values (optional: by default the
//   kmax 999           largest the files need; Emax then one above their
//   emax 5             largest numbered extension when a file is "rpf")
//   name KI            a name, in the list's order
//   file g00ki002.rpf  a listed file (its name joins the names if missing)
//   id 1234            an identifier as it stands
//
// Blank and '#' lines are skipped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/types.h"

namespace moviestool {

constexpr size_t kMaxName = 79;

struct MovieListSource {
    u32 dmax = 0, kmax = 0, emax = 0;
    std::vector<std::string> names;
    std::vector<u32> ids;  // written in this order
};

// The bits up to the highest set one (0 for 0).
int fieldWidth(u32 value);

// The identifier of a movie file from the source's names and largest
// values; false with a message when the name cannot be one.
bool identifierOf(const MovieListSource& source, std::string_view path, u32* id,
                  std::string* error);

// The file's bytes, exactly as the source holds them (no checks: damaged
// lists are built by changing the source).
std::vector<u8> writeMovieList(const MovieListSource& source);

// Parses a description; false with "line N: WHAT" on a bad line, a name
// over 79 characters, a file name that is not a movie's, or fields that
// need more than 32 bits.
bool parseDescription(std::string_view text, MovieListSource* out, std::string* error);

}  // namespace moviestool
