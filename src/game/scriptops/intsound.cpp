#include "game/scriptops/intsound.h"

#include <string>

#include "game/scriptops/intdialog.h"
#include "game/scriptops/opwindow.h"
#include "game/toolkit/window.h"
#include "media/movie.h"
#include "script/intargs.h"

namespace {

// The longest movie names the operations' buffers hold.
constexpr size_t kMovieNameMax = 227;
constexpr size_t kMovieRectNameMax = 99;

// The movie name as played: ".rpf" added when the name holds no '.', then
// mapped to its data file; refused when it does not fit the buffer.
std::string movieName(const std::string& name, size_t limit) {
    std::string full = name;
    if (full.find('.') == std::string::npos) full += ".rpf";
    if (full.size() > limit) opError("Error playing movie");
    return interpretMapName(full.c_str());
}

void opPlayMovie(ScriptProgram* p) {
    const std::string name = opPopString(p, "Invalid arg given to playmovie");
    const std::string file = movieName(name, kMovieNameMax);
    opSelectProgramWindow(p);
    interpretWaitOn(p, intlibDialogOrMovieBusy);
    if (!windowPlayMovie(file.c_str())) opError("Error playing movie");
}

void opPlayMovieRect(ScriptProgram* p) {
    // The four integers' tags are not examined.
    const i32 height = opIntOf(opPop(p));
    const i32 width = opIntOf(opPop(p));
    const i32 y = opIntOf(opPop(p));
    const i32 x = opIntOf(opPop(p));
    const std::string name = opPopString(p, "Invalid arg given to playmovie");
    const std::string file = movieName(name, kMovieRectNameMax);
    opSelectProgramWindow(p);
    interpretWaitOn(p, intlibDialogOrMovieBusy);
    if (!windowPlayMovieRect(file.c_str(), x, y, width, height)) opError("Error playing movie");
}

void opStopMovie(ScriptProgram* p) {
    movieAbort();
    p->flags |= kProgYield;
}

void opSetMovieFlags(ScriptProgram* p) {
    if (!windowSetMovieFlags(opIntOf(opPop(p)))) opError("Error setting movie flags\n");
}

}  // namespace

void intsoundRegisterOperations() {
    interpretRegisterOperation(0x8079, "stopmovie", opStopMovie);
    interpretRegisterOperation(0x807A, "playmovie", opPlayMovie);
    interpretRegisterOperation(0x807B, "setmovieflags", opSetMovieFlags);
    interpretRegisterOperation(0x807C, "playmovierect", opPlayMovieRect);
}
