#include "media/movie.h"

namespace {

MovieStandIn g_movie;

void record(std::string call) { g_movie.calls.push_back(std::move(call)); }

}  // namespace

MovieStandIn& movieStandIn() { return g_movie; }
void movieModuleReset() { g_movie = MovieStandIn{}; }

void movieInit(int /*videoMode*/) {}
void movieSetSubtitleFont(int /*font*/) {}
void movieSetSubtitleNameFunc(const char* (* /*hook*/)(const char* name)) {}
void movieEnableSound(int /*on*/) {}
void movieClose() {}
void movieStep() {}
int moviePlay(int /*windowId*/, const char* name) {
    record("moviePlay(" + std::string(name ? name : "-") + ")");
    return g_movie.playResult;
}
int moviePlayRect(int /*windowId*/, const char* name, int x, int y, int width, int height) {
    record("moviePlayRect(" + std::string(name ? name : "-") + "," + std::to_string(x) + "," +
           std::to_string(y) + "," + std::to_string(width) + "," + std::to_string(height) + ")");
    return g_movie.playResult;
}
int movieSetFlags(int flags) {
    record("movieSetFlags(" + std::to_string(flags) + ")");
    return g_movie.flagsResult;
}
int movieIsPlaying() { return g_movie.playing; }
void movieAbort() { record("movieAbort()"); }
