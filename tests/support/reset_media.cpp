// The reset of the media layer (see layer_reset.h).
#include "support/layer_reset.h"

#include "media/audio.h"
#include "media/audiostream.h"
#include "media/flic.h"
#include "media/hooks.h"
#include "media/movie.h"
#include "media/moviesprite.h"
#include "media/music.h"
#include "media/rpf.h"
#include "media/sound.h"
#include "media/voice.h"

namespace testsupport {

void resetMediaModules() {
    mediaHooksReset();
    // The music and the voice first, then the sounds, as their callbacks and
    // file hooks reach the modules below.
    movieSpriteReset();
    movieModuleReset();
    rpfReset();
    musicReset();
    voiceReset();
    soundReset();
    audioReset();
    flicReset();
    audioStreamReset();
}

void resetMediaLayer() {
    resetMediaModules();
    resetShellLayer();
}

}  // namespace testsupport
