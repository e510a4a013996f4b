/*
 * Starts the game, runs it through gameRun and takes it down again. gameMain settles the program
 * directory, the free space and the switches, then joins the libraries with hooks, opens the file
 * database, reads the settings and starts the media, 3D and script modules in a fixed order.
 * gameShutdown undoes this, reached from the end of gameMain or, on a request to end, from
 * gameEndOnRequest. g_main keeps what the hooks need between calls, such as the open files behind
 * integer handles and the subtitle name. Settings read from the configuration files reach their
 * modules through GameConfigTarget.
 */
#include "game/gamemain.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ai/plans/squadron.h"
#include "engine3d/d3d.h"
#include "engine3d/d3dtexcache.h"
#include "engine3d/hwpoly.h"
#include "engine3d/lib3d.h"
#include "engine3d/lw.h"
#include "engine3d/motion.h"
#include "engine3d/poly.h"
#include "engine3d/view.h"
#include "frontend/dialog.h"
#include "frontend/dialogmedia.h"
#include "frontend/joystick.h"
#include "frontend/key.h"
#include "frontend/mainmenu.h"
#include "frontend/menulists.h"
#include "game/gameloop.h"
#include "game/hooks.h"
#include "game/screen.h"
#include "game/scriptops/scriptops.h"
#include "game/spaceflight.h"
#include "host/clock.h"
#include "host/files.h"
#include "host/process.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/core/memory.h"
#include "krx/core/random.h"
#include "krx/core/textfield.h"
#include "krx/files/db.h"
#include "krx/files/harray.h"
#include "krx/files/openmode.h"
#include "krx/files/strings.h"
#include "krx/files/strmap.h"
#include "krx/gfx/color.h"
#include "krx/gfx/screen.h"
#include "krx/gfx/text.h"
#include "krx/input/input.h"
#include "krx/input/keyboard.h"
#include "krx/input/mouse.h"
#include "krx/ui/dialog.h"
#include "krx/ui/wm.h"
#include "media/audio.h"
#include "media/audiodec.h"
#include "media/audiostream.h"
#include "media/flic.h"
#include "media/movie.h"
#include "media/moviesprite.h"
#include "media/music.h"
#include "media/sound.h"
#include "media/soundstart.h"
#include "net/netchat.h"
#include "net/netsettings.h"
#include "net/network.h"
#include "script/intrpret.h"
#include "shell/config.h"
#include "shell/event.h"
#include "shell/frameclock.h"
#include "shell/misc.h"
#include "shell/paths.h"
#include "shell/pcx.h"
#include "shell/steptrace.h"
#include "shell/strmgr.h"
#include "ship/ship.h"
#include "ship/weapons/shot.h"
#include "space/effects/fire.h"
#include "space/world/galaxy.h"
#include "space/world/objmgr.h"
#include "space/world/starsys.h"
#include "space/world/viewchain.h"
#include "station/library.h"
#include "station/libstat.h"
#include "toolkit/controls.h"
#include "toolkit/fontmgr.h"
#include "toolkit/history.h"
#include "toolkit/icon.h"
#include "toolkit/mousemgr.h"
#include "toolkit/winbutton.h"
#include "toolkit/window.h"
#include "toolkit/winsys.h"
#include "toolkit/wintext.h"

namespace {

// The plain allocation hooks are given no place in the source, so their blocks are all recorded
// under this name and the line below.
constexpr const char* kThisFile = "gamemain.cpp";
constexpr int kHookLine = 1;
constexpr int kVideoMode640x480x16 = 1;
constexpr int kWindowSystemFlags = 1;
constexpr int kFirstGameFontNumber = 100;
constexpr int kSubtitleFont = 101;
constexpr int kShrinkFont = 100;
constexpr int kDialogMarginX = 14;
constexpr int kDialogMarginY = 12;
constexpr const char* kDialogFrame = "dlg3x3.gfx";
// One letter for each keyboard layout from 0 to 4; subtitleFileName indexes it.
constexpr const char* kSubtitleLetters = "sfgic";

// Forwards the configuration's language, layout, fill mode, joystick, FLC
// frame mode, music volume, message time, dialog flags, connection
// settings and chat macros to the modules that own them; everything else
// stays with the default.
class GameConfigTarget final : public ConfigTarget {
public:
    void setLanguage(int language) override;
    int keyboardLayout() override { return kb_get_layout(); }
    bool joystickPresent(int joystick) override { return joystickIsPresent(joystick) != 0; }
    void joystickEnable(int joystick) override {
        ConfigTarget::joystickEnable(joystick);
        // This only sets the flag, so joystickOnEnable has to be called here as well, as
        // gameToggleJoystick does.
        gameSetJoystickSteering(1);
        joystickOnEnable(joystick);
    }
    void joystickCalibrate(int joystick, const int (&six)[kCalibrationValues], int xRange,
                           int yRange) override {
        ConfigTarget::joystickCalibrate(joystick, six, xRange, yRange);
        joystickSetCalibration(joystick, six[0], six[1], six[2], six[3], six[4], six[5], xRange,
                               yRange);
    }
    void setFillMode(int mode) override {
        ConfigTarget::setFillMode(mode);
        polySetRenderMode(mode);
    }
    void setFlicAllFrames(bool all) override {
        ConfigTarget::setFlicAllFrames(all);
        all ? flicAllFrames() : flicFirstFrameOnly();
    }
    void setMusicVolume(int volume) override {
        ConfigTarget::setMusicVolume(volume);
        musicSetVolume(volume);
    }
    // The message log's display time; its line limits stay as they are.
    void setInfoSpeed(float seconds) override {
        ConfigTarget::setInfoSpeed(seconds);
        historySetLimits(-1, -1, seconds);
    }
    // The network's call sign and connection settings.
    void setCallSign(const std::string& text) override {
        ConfigTarget::setCallSign(text);
        netfaceSetCallSign(text.c_str());
    }
    void setCommSettings(const std::string& text) override {
        ConfigTarget::setCommSettings(text);
        netfaceSetCommSettings(text.c_str());
    }
    void setSerialSettings(const std::string& text) override {
        ConfigTarget::setSerialSettings(text);
        netfaceSetSerialSettings(text.c_str());
    }
    void setModemInit(const std::string& text) override {
        ConfigTarget::setModemInit(text);
        netfaceSetModemInit(text.c_str());
    }
    // The chat macros are the chat's.
    void setChatMacro(int n, const std::string& text) override {
        ConfigTarget::setChatMacro(n, text);
        netchatSetMacro(n, text.c_str());
    }
    // The dialog flag word is the dialog module's.
    u32 dialogFlags() override { return dialogGetFlags(); }
    // Unlike the setters above, this one does not call the ConfigTarget base; reading and writing
    // both go to the dialog module.
    void setDialogFlag(u32 bit, bool on) override { dialogSetFlags(bit, on ? 1 : 0); }
};

struct GameMainState {
    bool holdsAutorun = false;
    std::string startDirectory;
    std::string driveRoot;
    std::string programDirectory;
    int language = 0;
    bool onceDone = false;
    std::vector<DbFile*> files;  // the file hooks' handles are indices
    GameConfigTarget configTarget;
    // subtitleFileName returns this buffer, so a later call can overwrite a name handed out
    // before.
    char subtitle[260] = {};
};

GameMainState g_main;

void GameConfigTarget::setLanguage(int language) {
    ConfigTarget::setLanguage(language);
    // Kept for gameMain, which picks the keyboard layout and the font shrinking from it once
    // zor.cfg has been read.
    g_main.language = language;
}

bool takeAutorunMutex() { return host::process().acquireInstanceLock(kAutorunMutexName); }

bool restoreStartDirectory() { return host::process().setCurrentDirectory(g_main.startDirectory); }

// A relative path: it lands in the program directory, which initProgramDir made the current one.
bool makeSaveDirectory() { return host::makeDirectory(".\\savegame"); }

void releaseAutorun() {
    // Does nothing when the lock was not obtained or is already given back, so the exit paths can
    // call it without a test of their own.
    if (!g_main.holdsAutorun) return;
    host::process().releaseInstanceLock(kAutorunMutexName);
    g_main.holdsAutorun = false;
}

// ---- Allocation hooks into the tracked allocator ----

void* libMalloc(size_t size) { return trackedMalloc(size, kThisFile, kHookLine); }
void* libRealloc(void* block, size_t size) {
    return trackedRealloc(block, size, kThisFile, kHookLine);
}
char* libStrdup(const char* text) { return trackedStrdup(text, kThisFile, kHookLine); }
// The libraries free null blocks freely, as C's free allows.
void libFree(void* block) {
    if (block) trackedFreeAndClear(block, kThisFile, kHookLine);
}

void* render3dMalloc(size_t size, const char* file, int line) {
    // The 3D library passes its own file and line, so its blocks are recorded under the place that
    // asked for them.
    return trackedMalloc(size, file, line);
}
void* render3dRealloc(void* block, size_t size, const char* file, int line) {
    return trackedRealloc(block, size, file, line);
}
void render3dFree(void* block, const char* file, int line) {
    if (block) trackedFreeAndClear(block, file, line);
}

// ---- Other hooks ----

void paletteChanged() {
    d3d_FlushPaletteCache();
    d3d_FlushTextureCache();
}

std::string mapScriptName(const char* name) {
    const char* mapped = gameResolvePath(name);
    // A name without a mapping is used as it is; a null name without one becomes an empty string.
    return mapped ? mapped : (name ? name : "");
}

void colorCloseHook(int handle) { fileCloseHook(handle); }

int arrayPoolAdd(const char* text) { return strmgrAddString(text); }
const char* arrayPoolGet(int index) { return strmgrGetString(static_cast<i16>(index)); }
void arrayPoolRelease(int index) { strmgrFreeString(static_cast<i16>(index)); }
const ArrayStringPool kArrayPool{arrayPoolAdd, arrayPoolGet, arrayPoolRelease};

DbFile* fileFor(int handle) {
    // Negative, too large and already closed handles all end as null, which the file hooks turn
    // into 0 or -1.
    if (handle < 0 || static_cast<size_t>(handle) >= g_main.files.size()) return nullptr;
    return g_main.files[static_cast<size_t>(handle)];
}

// Streamed sound files come from the space world's sound-effect cache.
const u8* soundEffectData(const char* name, u32* size) {
    return shotGetSoundData(name, size, nullptr);
}

// The scenes' services: script names, the frame time, the current sun
// and the world light.
bool sunPosition(Point3D* out) {
    const SpaceObject* sun = spaceGetSun();
    // Without a sun, or with one that has no 3D object, the answer is false and out is left
    // untouched.
    if (!sun || !sun->object) return false;
    *out = sun->object->position;
    return true;
}

void installSceneHooks() {
    LwGameHooks hooks;
    hooks.mapName = interpretMapName;
    hooks.frameDelta = gameGetFrameDelta;
    hooks.sunPosition = sunPosition;
    hooks.setLightDirection = gameSetLightDirection;
    lwSetGameHooks(hooks);
    // Streamed 3D sounds follow the listener.
    soundSetPositionHook(soundUpdatePosition);
}

// A script error is made visible at once, even during a fade or with the
// pointer hidden: the palette the colour tables were built for, and the
// pointer.
void showScriptError() {
    color_fade_palette(color_current_palette, color_table_palette, 0);
    mouse_show();
}

// Step 8: the game's services, handed to the libraries.
void registerHooks() {
    // The layers reach the ones above them through the hooks those install.
    installLayerHooks();
    // Buttons, menu bars, dialogs and the "Paused" window join the window
    // manager before it starts.
    GAME_STEP(dlgInstallWindowLinks());
    GAME_STEP(input_set_focus_handler(onFocusChange));
    GAME_STEP(video_set_palette_hook(paletteChanged));
    GAME_STEP(d3dRegisterWithScreen());
    GAME_STEP(pictureSetNameHook(gameResolvePath));
    GAME_STEP(renderInit(render3dMalloc, render3dRealloc, render3dFree));
    GAME_STEP(lib3dSetImageLoader(pictureLoadRemapped));
    GAME_STEP(lib3dSetRawImageLoader(pictureLoad));
    GAME_STEP(interpretSetOutputHook(debug_window_puts));
    GAME_STEP(interpretSetErrorHooks(showScriptError, debug_window_puts));
    GAME_STEP(interpretSetMapNameHook(mapScriptName));
    GAME_STEP(scriptopsInstall());
    GAME_STEP(
        windowSetHooks(gameWindowCreateHook, nullptr, gameWindowDeleteHook, gameWindowDisplayHook));
    GAME_STEP(windowSetResizeHook(gameWindowResizeHook));
    GAME_STEP(initScreenSystem());
    // The hooks are only handed over here. They read through db_fopen, and gameMain opens the
    // database after this function returns.
    GAME_STEP(color_set_file_hooks(fileOpenHook, fileReadHook, colorCloseHook));
    GAME_STEP(color_set_load_hook(gameResolvePath));
    // The shell's own services.
    GAME_STEP(setConfigTarget(&g_main.configTarget));
    audioStreamSetDataSource(soundEffectData);
    networkSetPassHook(networkWaitPass);
    installSceneHooks();
    GAME_STEP(stringsSetResolveHook(gameResolvePath));
    GAME_STEP(arraySetStringPool(&kArrayPool));
}

void installDebugSink(const SwitchResult& switches) {
    // The debug output, the 3D library and the tracked allocator are switched together, so that
    // their messages end up in the same place.
    switch (switches.sink) {
        case DebugSinkChoice::Mono:
            GAME_STEP(debug_to_mono());
            GAME_STEP(lib3dSetPrintHook(debug_puts));
            GAME_STEP(trackedSetPrintHook(debug_puts));
            break;
        case DebugSinkChoice::LogFile:
            // The name is set before the output is turned to the file, so that the first line
            // already goes to the chosen one.
            GAME_STEP(debugSetLogFileName(switches.logName.c_str()));
            GAME_STEP(debug_set_output(debugLogToFile));
            GAME_STEP(lib3dSetPrintHook(debugLogToFile));
            GAME_STEP(trackedSetPrintHook(debugLogToFile));
            break;
        case DebugSinkChoice::None:
            GAME_STEP(debug_set_output(nullptr));
            GAME_STEP(lib3dSetPrintHook(nullptr));
            GAME_STEP(trackedSetPrintHook(nullptr));
            break;
    }
}

void checkFreeSpace() {
    // Only a query that succeeds can stop the game: an unknown free space
    // lets it start.
    const std::optional<u64> free = host::process().freeDiskSpace(g_main.programDirectory);
    // Exactly kMinimumFreeSpace is enough.
    if (!free || *free >= kMinimumFreeSpace) return;
    host::process().showSystemCursor(true);
    host::process().messageBox(kLowDiskTitle, kLowDiskText, host::MessageBoxKind::Stop);
    host::exitProcess(1);
}

// The program file's name: after the last separator.
const char* programFileName(const char* path) {
    // Starting with the whole path returns a name without separators unchanged; a path that ends
    // in a separator gives an empty name.
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') name = p + 1;
    return name;
}

}  // namespace

// ---- Switches ----

SwitchResult readSwitches(int argc, char** argv) {
    SwitchResult result;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // The first argument that does not begin with '-' ends the scan, and switches behind it
        // are not read.
        if (!arg || arg[0] != '-') break;
        switch (arg[1]) {
            case '?':
            case 'h':
                result.action = SwitchAction::Usage;
                return result;
            case 'd':
                // A plain "-d" has the terminating zero here, matches none of the cases and leaves
                // the sink at its default.
                if (arg[2] == 'm' || arg[2] == '+') {
                    result.sink = DebugSinkChoice::Mono;
                } else if (arg[2] == 'f') {
                    result.sink = DebugSinkChoice::LogFile;
                    // The name follows without a space: "-dfrun.log" gives "run.log", cut to
                    // kLogNameMax characters. "-df" alone keeps the default name.
                    if (arg[3]) result.logName = std::string(arg + 3).substr(0, kLogNameMax);
                } else if (arg[2] == '-') {
                    result.sink = DebugSinkChoice::None;
                }
                break;
            case 's':
                break;
            default:
                // An unknown switch prints the usage like -h, but gameMain then ends the process
                // instead of returning. A lone "-" comes here too, since its second character is
                // the terminating zero.
                result.action = SwitchAction::UsageExit;
                return result;
        }
    }
    return result;
}

void printUsage(const char* programPath) {
    std::printf("Usage: %s [-{switch}]\n", programFileName(programPath ? programPath : ""));
    std::printf("Valid switches:\n");
    std::printf("-h       This screen\n");
    std::printf("-s       turn off sound\n");
    std::fflush(stdout);
}

// ---- Program directory and database ----

void initProgramDir(const char* programPath) {
    host::Process& process = host::process();
    // Remembered before the directory changes below, so that gameShutdown can return to it.
    g_main.startDirectory = process.currentDirectory();
    if (g_main.startDirectory.size() > 511) g_main.startDirectory.resize(511);
    const std::string path = programPath ? programPath : "";
    // A drive letter, when the path has one.
    std::string drive;
    // "c:\games\zor.exe" gives the drive "c:" and the root "c:\"; a path without a drive letter
    // gives the root "\".
    if (path.size() >= 2 && path[1] == ':') drive = path.substr(0, 2);
    g_main.driveRoot = drive + "\\";
    size_t cut = path.rfind('\\');
    // A forward slash counts only when the path has no backslash at all.
    if (cut == std::string::npos) cut = path.rfind('/');
    // A program at the root of its file system lives in "/".
    if (cut == 0)
        g_main.programDirectory.assign(1, '/');
    else
        g_main.programDirectory = cut == std::string::npos ? std::string() : path.substr(0, cut);
    if (!g_main.programDirectory.empty()) process.setCurrentDirectory(g_main.programDirectory);
    // Read back from the process, so that a relative path such as "games\zor.exe" becomes a full
    // directory. A bare file name, or a change that failed, leaves the directory that was current
    // before.
    g_main.programDirectory = process.currentDirectory();
    clearPathSettings();
}

void openDatabase() {
    // The allocation hooks go in before the first open, so that the blocks the database takes and
    // frees go through the same allocator.
    GAME_STEP(db_set_alloc_hooks(libMalloc, libStrdup, libFree));
    GAME_STEP(strmap_set_alloc_hooks(libMalloc, libRealloc, libFree));
    int database = GAME_STEP(db_open_database("data.dat", nullptr, ""));
    // If data.dat does not open, a database without a file name is tried; only when both give -1
    // does the program end.
    if (database == -1) database = GAME_STEP(db_open_database(nullptr, nullptr, ""));
    if (database == -1) {
        std::printf("Error initializing database subsystem\n");
        host::exitProcess(1);
    }
    GAME_STEP(setMainDatabase(database));
}

// ---- Once-only module set-up ----

void modulesInitOnce() {
    // The flag pairs this with modulesFreeOnce: a second set-up does nothing, and the freeing half
    // runs only after a set-up and only once for it.
    if (g_main.onceDone) return;
    g_main.onceDone = true;
    GAME_STEP(iconMgrInit());
    GAME_STEP(objmgrStartup());
    GAME_STEP(shipInitData());
    GAME_STEP(objmgrInit());
    GAME_STEP(shipInit());
    GAME_STEP(gameCreateNullObject());
}

void modulesFreeOnce() {
    if (!g_main.onceDone) return;
    g_main.onceDone = false;
    GAME_STEP(gameFreeLights());
    GAME_STEP(objmgrShutdown());
    GAME_STEP(shipExitData());
}

void modulesShutdown() {
    // Written only when steering is off at the end. gameMain reads options.cfg at the next start,
    // after zor.cfg.
    if (!gameJoystickEnabled()) GAME_STEP(writeConfigLine("options.cfg", "joystick = -1"));
    if (View3D* view = gameSpaceView()) {
        // The view's follow camera rides on the player's ship: freed with it.
        GAME_STEP(viewAttachToShip(view, nullptr));
        GAME_STEP(viewFree(view));
        GAME_STEP(viewSetCurrent(nullptr));
        GAME_STEP(gameForgetSpaceView());
        // With the camera at -1, a tick from a poll later in the shutdown takes the branch that
        // draws no space and does not touch the freed view.
        gameSetSpaceViewCamera(-1);
    }
    GAME_STEP(libraryDelete(kReferenceLibrary));
    GAME_STEP(keyShutdown());
    GAME_STEP(interpretClose());
    GAME_STEP(movieSpriteFreeAll());
    GAME_STEP(missionDataShutdown());
    GAME_STEP(gameStopSpaceModules());
    GAME_STEP(fireExit());
    modulesFreeOnce();
    GAME_STEP(eventShutdown());
    GAME_STEP(fontmgrShutdown());
    GAME_STEP(stringsExit());
    GAME_STEP(windowShutdown());
    GAME_STEP(closeScreenSystem());
    GAME_STEP(renderExit());
    GAME_STEP(spaceExit());
    GAME_STEP(flicExit());
    GAME_STEP(joystickShutdown());
    GAME_STEP(viewModuleExit());
    GAME_STEP(movieClose());
    GAME_STEP(musicClose());
    GAME_STEP(soundClose());
    GAME_STEP(audioExit());
    GAME_STEP(iconMgrClose());
    GAME_STEP(menuFreeMissionFlags());
}

// ---- The game's main function ----

int gameMain(int argc, char** argv) {
    // Without a program name the path is empty, and initProgramDir then stays in the current
    // directory.
    const char* programPath = argc > 0 && argv[0] ? argv[0] : "";

    // Identity: the title, the autorun mutex, the random seed, the program
    // directory, the free space.
    GAME_STEP(wm_set_title(kGameTitle));
    // Failing to get the lock is logged and does not stop the game. The flag keeps releaseAutorun
    // from giving back a lock this process does not hold.
    g_main.holdsAutorun = GAME_STEP(takeAutorunMutex());
    if (!g_main.holdsAutorun) debug_printf("Couldn't create mutex\n");
    GAME_STEP(randomSeed(0));
    GAME_STEP(initProgramDir(programPath));
    GAME_STEP(checkFreeSpace());

    // Switches: the fill mode, then the command line.
    GAME_STEP(polySetRenderMode(6));
    const SwitchResult switches = readSwitches(argc, argv);
    if (switches.action != SwitchAction::Run) {
        printUsage(programPath);
        releaseAutorun();
        if (switches.action == SwitchAction::UsageExit) host::exitProcess(0);
        return 0;
    }

    // Wiring: the hooks, the file database, the allocators, the window system.
    registerHooks();
    openDatabase();
    GAME_STEP(mem_set_hooks(libMalloc, libRealloc, libFree));
    GAME_STEP(initWindowSystem(kVideoMode640x480x16, kWindowSystemFlags));
    GAME_STEP(windowSetButtonSounds(playBeepSound, playBeepSound, playBeeperSound));

    // Settings: the configuration, the joysticks, the language, the strings,
    // the options, the fonts.
    GAME_STEP(readConfigFile("zor.cfg"));
    GAME_STEP(joystickInit());
    GAME_STEP(joystickSetRange(0, kJoystickRange, kJoystickRange));
    GAME_STEP(joystickSetRange(1, kJoystickRange, kJoystickRange));
    GAME_STEP(kb_set_layout(g_main.language));
    // Language 0 keeps the fonts as they are; for the others window text may shrink to fit, with
    // kShrinkFont as the limit.
    if (g_main.language != 0) {
        GAME_STEP(windowShrinkFontToFit(1));
        GAME_STEP(windowSetMinShrinkFont(kShrinkFont));
    }
    GAME_STEP(stringsInit());
    // Read second, so that a setting found in both files ends with the value from options.cfg.
    GAME_STEP(readConfigFile("options.cfg"));
    GAME_STEP(input_set_pause_key(-1, nullptr));
    GAME_STEP(fontmgrInit());
    // The game's font manager is added before font 100 is selected, as the game's own fonts are
    // numbered from there.
    GAME_STEP(text_add_font_manager(&fontmgrManager()));
    GAME_STEP(text_set_font(kFirstGameFontNumber));

    // Debug sink.
    installDebugSink(switches);
    debug_printf("MMX %s", video_use_mmx ? "enabled!\n" : "disabled.\n");

    // Media and input: sound, movies, discs, keys, the network, custom strings.
    if (optionsTestFlag(kOptSoundEnable)) {
        GAME_STEP(startSound(1));
        GAME_STEP(startMusic());
    } else {
        GAME_STEP(startSound(0));
    }
    GAME_STEP(viewModuleInit());
    GAME_STEP(movieInit());
    GAME_STEP(movieSetSubtitleFont(kSubtitleFont));
    GAME_STEP(movieSetSubtitleNameFunc(subtitleFileName));
    GAME_STEP(readCdList());
    GAME_STEP(keyInitFunctionTable());
    GAME_STEP(keyReset());
    GAME_STEP(networkInit());
    GAME_STEP(loadCustomStrings());

    // 3D library.
    GAME_STEP(lib3dSetFileHooks(fileOpenHook, fileCloseHook, fileReadHook, fileSeekHook,
                                fileWriteHook, fileTellHook));
    // The rate is 1000 because frame times are counted in milliseconds.
    GAME_STEP(objectSetTimeSource(gameGetFrameDelta, 1000));
    const int failed = GAME_STEP(renderInitModules());
    // Sound has been started by now and is closed by hand. gameShutdown is not used, since the
    // interpreter and the ship modules are not set up yet.
    if (failed) {
        GAME_STEP(soundClose());
        std::printf("%s\n", renderErrorText(failed));
        releaseAutorun();
        host::exitProcess(1);
    }
    GAME_STEP(lib3dSetTimeFunction(host::ticks));
    GAME_STEP(lib3dSetTickRate(1000));
    GAME_STEP(movieSpriteSetSurface());

    // Interpreter: the interpreter and the modules that register with it.
    // The interpreter before the ship model: the script library's
    // ship-delete callback then runs before the model's, which frees the
    // ship's script handle.
    GAME_STEP(interpretInit());
    GAME_STEP(libstatInit());
    GAME_STEP(mainMenuInit());
    modulesInitOnce();
    GAME_STEP(fireInit());
    GAME_STEP(spaceInstallSystems());
    GAME_STEP(flicInit());
    GAME_STEP(libraryCreate(kReferenceLibrary));
    GAME_STEP(librarySetDatabaseLocation(kReferenceLibrary, nullptr));
    GAME_STEP(makeSaveDirectory());
    GAME_STEP(saySetOptionWindow(0, 0, 0, 0, kDialogFrame));
    GAME_STEP(saySetReplyWindow(0, 0, 0, 0, kDialogFrame));
    GAME_STEP(saySetBorder(kDialogMarginX, kDialogMarginY));

    // Run.
    gameRun();
    gameShutdown();
    return 0;
}

void gameShutdown() {
    // The programs go before modulesShutdown closes the interpreter that runs them.
    GAME_STEP(interpretRemoveAllPrograms());
    GAME_STEP(freeCdList());
    modulesShutdown();
    GAME_STEP(miscShutdown());
    // Printed after the modules have shut down, so what is still counted is what they did not
    // free.
    debug_printf("Memory left allocated: %d\n", static_cast<int>(trackedGetTotal()));
    // Left until now because modulesShutdown still writes options.cfg by a name without a path.
    GAME_STEP(restoreStartDirectory());
    releaseAutorun();
}

void gameEndOnRequest() {
    debug_printf("Ending on request\n");
    gameShutdown();
    // This runs inside a tick, below whichever loop made the poll. Returning would hand control
    // back to code whose modules are already shut down, so the process ends here.
    host::exitProcess(0);
}

// ---- Hooks ----

void networkWaitPass() {
    // The poll also runs the frame tick, so the game goes on while the network waits.
    input_poll();
    soundUpdate();
}

void onFocusChange(int active) {
    // Losing the focus pauses the game. As pauses do not nest, getting it back also ends a pause
    // that was begun in another way.
    gamePause(active ? 0 : 1);
    d3d_FlushTextureCache();
}

const char* subtitleFileName(const char* movieName) {
    if (!movieName) return movieName;
    const char* dot = std::strrchr(movieName, '.');
    // Without an extension there is no letter to swap, and the caller's own pointer is returned
    // instead of the buffer.
    if (!dot) return movieName;
    copyTextField(g_main.subtitle, movieName);
    // The index of the first letter after the dot. For "intro.mve" the dot is at 5 and the letter
    // at 6; with layout 2 the result is "intro.gve".
    const size_t at = static_cast<size_t>(dot - movieName) + 1;
    // A position outside the buffer, or a name that ends in its dot, leaves nothing to replace.
    if (at < sizeof g_main.subtitle - 1 && g_main.subtitle[at] != '\0') {
        int layout = kb_get_layout();
        // Other layouts fall back to the first letter, which keeps the index inside
        // kSubtitleLetters.
        if (layout < 0 || layout > 4) layout = 0;
        g_main.subtitle[at] = kSubtitleLetters[layout];
    }
    return g_main.subtitle;
}

int fileOpenHook(const char* name, int flags) {
    DbFile* file = db_fopen(name, openModeOf(flags).text);
    if (!file) return -1;
    // The lowest free slot is used again, and open files keep their index. With handles 0, 1 and 2
    // open, closing 1 makes the next file handle 1.
    for (size_t i = 0; i < g_main.files.size(); ++i) {
        if (!g_main.files[i]) {
            g_main.files[i] = file;
            return static_cast<int>(i);
        }
    }
    g_main.files.push_back(file);
    return static_cast<int>(g_main.files.size() - 1);
}

int fileCloseHook(int handle) {
    DbFile* file = fileFor(handle);
    if (!file) return -1;
    // The slot is cleared rather than erased, as erasing would shift the handles behind it. It is
    // free even when db_fclose reports an error.
    g_main.files[static_cast<size_t>(handle)] = nullptr;
    return db_fclose(file);
}

int fileReadHook(int handle, void* buffer, int size) {
    DbFile* file = fileFor(handle);
    // A negative size would turn into a huge one in the cast below. The 0 returned here looks the
    // same to the caller as the end of the file.
    if (!file || size <= 0) return 0;
    // With an element size of 1 the result is the number of bytes read, which can be less than
    // size.
    return static_cast<int>(db_fread(buffer, 1, static_cast<size_t>(size), file));
}

int fileWriteHook(int handle, const void* buffer, int size) {
    DbFile* file = fileFor(handle);
    if (!file || size <= 0) return 0;
    return static_cast<int>(db_fwrite(buffer, 1, static_cast<size_t>(size), file));
}

int fileSeekHook(int handle, i32 offset, int origin) {
    DbFile* file = fileFor(handle);
    return file ? db_fseek(file, offset, origin) : -1;
}

i32 fileTellHook(int handle) {
    DbFile* file = fileFor(handle);
    // The position is handed back in 32 bits; -1 stands for a handle without a file.
    return file ? static_cast<i32>(db_ftell(file)) : -1;
}

// ---- State ----

const std::string& gameProgramDirectory() { return g_main.programDirectory; }

void gameMainReset() {
    // The files are closed while the table still lists them; clearing it first would lose the only
    // pointers kept here.
    for (DbFile* file : g_main.files)
        if (file) db_fclose(file);
    // Taken out only if it is still this target, so that one set by other code stays in place.
    if (&configTarget() == &g_main.configTarget) setConfigTarget(nullptr);
    // This only forgets the lock; releaseAutorun is what gives it back to the host.
    g_main.holdsAutorun = false;
    g_main.startDirectory.clear();
    g_main.driveRoot.clear();
    g_main.programDirectory.clear();
    g_main.language = 0;
    g_main.onceDone = false;
    g_main.files.clear();
    g_main.configTarget.values = ConfigTarget::Values{};
}
