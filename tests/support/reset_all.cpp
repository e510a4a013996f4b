// Every module's reset, in one list.
//
// To register a new module: include its header below and add its reset
// (the function that frees what the module holds and puts its state struct
// back to the start) to resetAllModules(), in its layer's group. The groups
// run from the top layer down, the reverse of the order in which start-up
// brings the modules up, because a module's reset may release what it
// holds through the modules below it (the window manager closes its files
// through the file database, the model cache releases objects and
// textures). Within a group, a module comes before the modules it uses.
#include "support/reset_all.h"

#include "ai/combat/fire.h"
#include "ai/combat/tractor.h"
#include "ai/planner/aikernel.h"
#include "ai/planner/condition.h"
#include "ai/planner/shipai.h"
#include "engine3d/d3d.h"
#include "engine3d/hwpoly.h"
#include "engine3d/lib3d.h"
#include "engine3d/light.h"
#include "engine3d/lw.h"
#include "engine3d/motion.h"
#include "engine3d/objcache.h"
#include "engine3d/object.h"
#include "engine3d/poly.h"
#include "engine3d/sprite3d.h"
#include "engine3d/texture.h"
#include "engine3d/view.h"
#include "frontend/credits.h"
#include "frontend/dialog.h"
#include "frontend/joystick.h"
#include "frontend/key.h"
#include "frontend/mainmenu.h"
#include "frontend/options.h"
#include "game/data/audiostream.h"
#include "game/data/paths.h"
#include "game/data/pcx.h"
#include "game/data/strmgr.h"
#include "game/scriptops/intcaptlog.h"
#include "game/scriptops/intdialog.h"
#include "game/scriptops/intflow.h"
#include "game/scriptops/intsound.h"
#include "game/scriptops/intspaceops.h"
#include "game/shell/config.h"
#include "game/shell/event.h"
#include "game/shell/gameloop.h"
#include "game/shell/gamemain.h"
#include "game/shell/gamespeed.h"
#include "game/shell/misc.h"
#include "game/shell/spaceflight.h"
#include "game/shell/steptrace.h"
#include "game/toolkit/controls.h"
#include "game/toolkit/dispbuf.h"
#include "game/toolkit/fontmgr.h"
#include "game/toolkit/history.h"
#include "game/toolkit/icon.h"
#include "game/toolkit/mousemgr.h"
#include "game/toolkit/scale.h"
#include "game/toolkit/screen.h"
#include "game/toolkit/scroll.h"
#include "game/toolkit/scrolllist.h"
#include "game/toolkit/widget.h"
#include "game/toolkit/winbutton.h"
#include "game/toolkit/window.h"
#include "game/toolkit/winoutput.h"
#include "game/toolkit/winregion.h"
#include "game/toolkit/winsys.h"
#include "game/toolkit/wintext.h"
#include "host/files.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/core/entry.h"
#include "krx/core/memory.h"
#include "krx/core/random.h"
#include "krx/files/db.h"
#include "krx/files/harray.h"
#include "krx/files/strings.h"
#include "krx/files/strmap.h"
#include "krx/gfx/color.h"
#include "krx/gfx/rect.h"
#include "krx/gfx/screen.h"
#include "krx/gfx/text.h"
#include "krx/input/dinput.h"
#include "krx/input/input.h"
#include "krx/input/keyboard.h"
#include "krx/input/mouse.h"
#include "krx/input/recorder.h"
#include "krx/ui/button.h"
#include "krx/ui/dialog.h"
#include "krx/ui/menu.h"
#include "krx/ui/wm.h"
#include "media/audio.h"
#include "media/flic.h"
#include "media/movie.h"
#include "media/moviesprite.h"
#include "media/music.h"
#include "media/rpf.h"
#include "media/sound.h"
#include "media/voice.h"
#include "net/comm/comm.h"
#include "net/comm/ipx.h"
#include "net/comm/modem.h"
#include "net/comm/serial.h"
#include "net/netface.h"
#include "net/netstandin.h"
#include "net/nettraffic.h"
#include "net/netwatch.h"
#include "net/network.h"
#include "script/export.h"
#include "script/intlib.h"
#include "script/intrpret.h"
#include "script/intship.h"
#include "script/nevs.h"
#include "ship/bridge/display.h"
#include "ship/bridge/screen.h"
#include "ship/bridge/shipdraw.h"
#include "ship/combat/death.h"
#include "ship/combat/disable.h"
#include "ship/control/alert.h"
#include "ship/control/combatmusic.h"
#include "ship/control/control.h"
#include "ship/control/glitch.h"
#include "ship/control/sensors.h"
#include "ship/control/viewdir.h"
#include "ship/core/catalog.h"
#include "ship/core/crewmsg.h"
#include "ship/core/report.h"
#include "ship/core/ship.h"
#include "space/effects/cloak.h"
#include "space/effects/fire.h"
#include "space/effects/pointmgr.h"
#include "space/effects/tractor.h"
#include "space/effects/warp.h"
#include "space/weapons/shot.h"
#include "space/weapons/zeltor.h"
#include "space/world/galaxy.h"
#include "space/world/gameclock.h"
#include "space/world/objmgr.h"
#include "space/world/starfield.h"
#include "space/world/starsys.h"
#include "space/world/viewchain.h"
#include "station/comm.h"
#include "station/engineer.h"
#include "station/library.h"
#include "station/systems.h"

namespace testsupport {

void resetAllModules() {
    // Movies, sound and music: the music and the voice first, then the
    // sounds, as their callbacks and file hooks reach the modules below.
    movieSpriteReset();
    movieModuleReset();
    rpfReset();
    musicReset();
    voiceReset();
    soundReset();
    audioReset();
    flicReset();
    // Multiplayer: the netgames first (the other machines' contexts give
    // their ports back), then the transports' own drivers.
    networkReset();
    ipxReset();
    modemReset();
    serialReset();
    commReset();
    // The bridge stations (built so far: the engineering stand-in).
    engineerReset();
    commStandInReset();
    libraryStandInReset();
    systemsStandInReset();
    // The ship model: ships first (their parts leave the report queue).
    shipCatalogReset();
    shipReset();
    crewReportReset();
    crewMessageReset();
    shipDeathReset();
    shipScreenReset();
    shipDisplayReset();
    shipDrawReset();
    shipDisableReset();
    shipAlertReset();
    shipCombatReset();
    shipViewReset();
    shipControlReset();
    shipSensorsReset();
    shipGlitchReset();
    // The AI: the fire routine's stand-in, the kernel, the ship agents' stand-in.
    fireStandInReset();
    canTractorStandInReset();
    aiKernelReset();
    shipAIStandInReset();
    conditionReset();
    // The space world.
    cloakReset();
    tractorReset();
    shotReset();
    zeltorReset();
    fireReset();
    pointmgrReset();
    starfieldReset();
    warpReset();
    galaxyReset();
    viewChainReset();
    objmgrReset();
    starsysReset();
    gameClockReset();
    optionsReset();
    // Stand-ins that keep a log for tests.
    networkStandInReset();
    netStandInReset();
    netfaceStandInReset();
    netwatchStandInReset();
    dialogModuleReset();
    keyStandInReset();
    mainMenuStandInReset();
    joystickStandInReset();
    creditsStandInReset();
    // The script operations of the game's code.
    intdialogReset();
    intflowReset();
    intcaptlogReset();
    intsoundReset();
    intspaceopsReset();
    // The shell: game main, the frame tick, timed events.
    spaceflightReset();
    gameLoopReset();
    gameStopSpaceModules();  // the in-space flag
    eventReset();
    gameMainReset();
    setStepTraceSink(nullptr);
    // The shell's toolkit and data.
    stationScreenReset();
    dispbufReset();
    controlsReset();
    iconReset();
    scrollListReset();
    scrollReset();
    winsysReset();
    widgetReset();
    winoutputReset();
    historyReset();
    windowReset();
    wintextReset();
    winbuttonReset();
    winregionReset();
    mousemgrReset();
    fontmgrReset();
    scaleReset();
    pictureReset();
    audioStreamReset();
    miscReset();
    gameSpeedReset();
    configReset();
    pathsReset();
    strmgrReset();
    // The script interpreter (its reset also resets the exports) and its
    // library.
    interpretReset();
    exportReset();
    intlibReset();
    nevsReset();
    intshipModuleReset();
    // The 3D library.
    lwReset();
    polyReset();
    viewReset();
    sprite3dReset();
    hwpolyReset();
    d3d_Release();
    objcacheFree();
    objectReset();
    textureReset();
    lightReset();
    motionReset();
    lib3dReset();
    // The platform library: windows and dialogs, then the screen and
    // drawing, input, files, and the core.
    menuReset();
    dialogReset();
    buttonReset();
    wmReset();
    screenReset();
    textReset();
    colorReset();
    rectReset();
    mouseReset();
    recReset();
    inputReset();
    kbReset();
    dinputReset();
    arrayReset();
    stringsReset();
    strmapReset();
    dbReset();
    entryReset();
    randomReset();
    trackedReset();
    memReset();
    debugReset();
    host::clearPlayerRoots();
}

void ModuleTest::SetUp() {
    dev = &host::headless::install();
    resetAllModules();
}

void ModuleTest::TearDown() {
    resetAllModules();
    host::headless::uninstall();
}

}  // namespace testsupport
