// zormovies: builds the movie list "movies.lst" from a text description.
//
//   zormovies DESCRIPTION OUT.lst
//
// See movies_writer.h for the description's form.
#include <cstdio>
#include <string>

#include "common/tool_io.h"
#include "movies/movies_writer.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zormovies DESCRIPTION OUT.lst\n");
        return 2;
    }
    std::string text;
    if (!toolio::readInput("zormovies", argv[1], &text)) return 1;
    moviestool::MovieListSource source;
    std::string error;
    if (!moviestool::parseDescription(text, &source, &error)) {
        toolio::fileError("zormovies", argv[1], error);
        return 1;
    }
    return toolio::writeOutput("zormovies", argv[2], moviestool::writeMovieList(source)) ? 0 : 1;
}
