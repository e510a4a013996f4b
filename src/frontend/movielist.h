// The list of the movies on the game's discs, "movies.lst": which movie
// files exist somewhere, so that a dialog medium that is not on the disk
// can ask for its disc. Every integer of the file is a 32-bit big-endian
// word:
//
//   Dmax, Kmax, Emax, N       largest two-digit value, number, extension
//                             value ("rpf" files count as Emax), name count
//   N names                   each at most 79 characters, ended by a zero
//   M, then M identifiers     in any order (kept sorted here)
//
// A movie file's identifier packs, from the top, a kind bit ('m' 1, 'g' 0),
// the two digits after it, the index of its name in the list, its number
// and its extension value, each field as wide as the bit width of its
// largest value (the name index as wide as that of N).
//
// The file is untrusted: a count or a name that runs past the end of the
// file, a name over 79 characters, or fields needing more than 32 bits in
// all refuse the whole file. A path whose name is not in the list, or
// whose values pass the file's largest ones, is not listed.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "host/types.h"

constexpr size_t kMovieListNameMax = 79;

struct MovieList {
    u32 dmax = 0, kmax = 0, emax = 0;
    std::vector<std::string> names;
    std::vector<u32> ids;  // sorted ascending
    // The field widths: W(Dmax), W(N), W(Kmax), W(Emax).
    int widthD = 0, widthN = 0, widthK = 0, widthE = 0;
};

// The number of bits up to and including the highest set bit (0 for 0).
int movieFieldWidth(u32 value);

// Parses a whole file; false with the reason when it is refused (then
// `out` is left empty).
bool movieListParse(std::span<const u8> file, MovieList* out, std::string* why);

// The identifier of a movie file path as the data paths give it
// ("movies\G00\G00KI002.rpf"); false when the path cannot be listed.
bool movieListIdentifier(const MovieList& list, const char* path, u32* id);
// Whether the list holds the path's identifier.
bool movieListContains(const MovieList& list, const char* path);

// ---- the game's list ----------------------------------------------------------

// 1 when "movies.lst" (read on the first call that needs it) lists the
// file; 0 otherwise, also when the list is missing (tried again next
// time) or refused.
int dialogHasMovie(const char* path);
// The loaded list, or null before it was read (tests).
const MovieList* movieListLoaded();
// Frees the loaded list; the next look-up reads it again.
void movieListFree();
void movieListReset();
