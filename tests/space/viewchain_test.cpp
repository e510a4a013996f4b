// The view chain and positional sound: camera roots, the follow camera on
// a ship, and sounds placed by distance and pan on the sound layer's null
// device, or through a fake 3D interface.
#include "space/world/viewchain.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "engine3d/motion.h"
#include "engine3d/object.h"
#include "engine3d/view.h"
#include "host/null_sound.h"
#include "media/sound.h"
#include "shell/settings.h"
#include "ships_fake.h"
#include "space/world/galaxy.h"
#include "space_fixture.h"

namespace {

using spacetest::SpaceTest;

// One sound file in memory: 8-bit mono, a second at 8000 Hz.
std::vector<u8> g_file(8000, 0x80);
// Read position shared by the file functions below; they ignore the handle, so one file is open at
// a time.
size_t g_at = 0;
// Accepts any name and starts again at the beginning, so each sound loads the same bytes.
int fileOpen(const char*, int) {
    g_at = 0;
    return 1;
}
void fileClose(int) {}
int fileRead(int, void* buffer, int count) {
    // A read past the end is shortened: at 7900 a request for 200 gives 100, and at the end 0.
    const size_t n = std::min(static_cast<size_t>(count), g_file.size() - g_at);
    std::memcpy(buffer, g_file.data() + g_at, n);
    g_at += n;
    return static_cast<int>(n);
}
int fileSeek(int, int offset, int origin) {
    // Origin 0 counts from the start, 1 from the current position, and other values from the end.
    g_at = static_cast<size_t>(origin == 0   ? offset
                               : origin == 1 ? static_cast<int>(g_at) + offset
                                             : static_cast<int>(g_file.size()) + offset);
    return static_cast<int>(g_at);
}
int fileTell(int) { return static_cast<int>(g_at); }
int fileLength(int) { return static_cast<int>(g_file.size()); }

// A buffer with a 3D interface that notes what it is told.
struct Fake3D final : host::Sound3DBuffer {
    // Calls in the order they came, so a test can check the sequence as well as the values.
    std::vector<std::string> calls;
    float x = 0, y = 0, z = 0;
    host::SoundResult setMinDistance(float d) override {
        // Whole numbers make the text predictable: 2000.0 is noted as "min 2000".
        calls.push_back("min " + std::to_string(static_cast<int>(d)));
        return host::SoundResult::Ok;
    }
    host::SoundResult setMaxDistance(float d) override {
        calls.push_back("max " + std::to_string(static_cast<int>(d)));
        return host::SoundResult::Ok;
    }
    host::SoundResult setPosition(float px, float py, float pz) override {
        calls.push_back("position");
        x = px, y = py, z = pz;
        return host::SoundResult::Ok;
    }
};

// A sound buffer that offers a 3D interface, which the null device's buffers do not. It accepts
// what it is told but refuses lock, so it holds no samples.
struct Buffer3D final : host::SoundBuffer {
    explicit Buffer3D(Fake3D* f) : fake(f) {}
    // Not owned: the Fake3D must live until the sound that holds this buffer is deleted.
    Fake3D* fake;
    host::WaveFormat wave;
    u32 size() const override { return 8000; }
    const host::WaveFormat& format() const override { return wave; }
    host::SoundResult lock(u32, u32, bool, host::SoundLock&) override {
        return host::SoundResult::Failed;
    }
    host::SoundResult unlock(const host::SoundLock&) override { return host::SoundResult::Ok; }
    host::SoundResult restore() override { return host::SoundResult::Ok; }
    host::SoundResult play(bool) override { return host::SoundResult::Ok; }
    host::SoundResult stop() override { return host::SoundResult::Ok; }
    host::SoundResult status(u32& out) override {
        out = 0;
        return host::SoundResult::Ok;
    }
    host::SoundResult cursors(u32& p, u32& w) override {
        p = w = 0;
        return host::SoundResult::Ok;
    }
    host::SoundResult setPosition(u32) override { return host::SoundResult::Ok; }
    host::SoundResult setVolume(i32) override { return host::SoundResult::Ok; }
    host::SoundResult setPan(i32) override { return host::SoundResult::Ok; }
    host::SoundResult setFrequency(u32) override { return host::SoundResult::Ok; }
    host::Sound3DBuffer* buffer3D() override { return fake; }
};

// Sets up a small view, the ships fake and two locations: here, which is the current one, and
// elsewhere, which is not. The player, the sounds and the camera root are made by the tests that
// need them and cleaned up in TearDown.
class ViewChainTest : public SpaceTest {
protected:
    void SetUp() override {
        SpaceTest::SetUp();
        // Must follow the base SetUp, whose module reset takes the hooks out.
        ships = &spacetest::installShipsFake();
        pixels.assign(32 * 24, 0);
        view = viewCreate(0, pixels.data(), 0, 0, 32, 24, 32, nullptr, 16, 12, 1.5707964f, 1.0f,
                          1.0f, 1000.0f, 1.0f, 0.0f);
        // Before space flight the current location is all -1.
        for (auto& triple : here)
            for (i32& v : triple) v = -1;
        // The sound tests depend on this: a sound is heard if its location is the current one.
        ASSERT_TRUE(spaceIsCurrentLocation(here[0], here[1], here[2]));
        optionsSetEfxVolume(20000);
    }
    void TearDown() override {
        // Sounds go first. Freeing the player's model or the root also frees what hangs from it,
        // such as the follow camera.
        for (SoundRecord* s : sounds) soundDelete(s);
        if (playerModel) objectFree(playerModel);
        playerModel = nullptr;
        objectFree(root);
        viewFree(view);
        SpaceTest::TearDown();
    }
    // A player ship whose model is the listener at the origin.
    void makePlayer() {
        // A second call frees the earlier model, so one player model exists at a time.
        if (playerModel) objectFree(playerModel);
        playerModel = objectCreate();
        ships->playerObject = playerModel;
    }
    SoundRecord* makeSound(u32 mode) {
        // The sound layer starts with the first sound, so tests without sound leave it off.
        if (!soundIsInitialised()) {
            EXPECT_EQ(soundInit(4, 160, 8000), 0);
            soundSetDefaultFileIO(fileOpen, fileClose, fileRead, nullptr, fileSeek, fileTell,
                                  fileLength);
        }
        SoundRecord* s = soundAllocate(kSoundTypeWhole, mode);
        EXPECT_NE(s, nullptr);
        EXPECT_EQ(soundLoad(s, "beep.raw"), 0);
        // Listed so that TearDown deletes it; a test that deletes a sound itself must take it off
        // the list.
        sounds.push_back(s);
        return s;
    }
    host::NullSoundBuffer* device(SoundRecord* s) {
        // The cast holds for buffers made by the null device, not for a sound that was given a
        // Buffer3D.
        return static_cast<host::NullSoundBuffer*>(s->buffer.get());
    }
    void playAt(SoundRecord* s, float x, float y, float z, bool atHome = true) {
        const Point3D p{x, y, z};
        // Points at the first of three triples, which are passed on separately.
        const i32(*where)[3] = atHome ? here : elsewhere;
        soundPlayAt(where[0], where[1], where[2], &p, s);
    }

    std::vector<u8> pixels;
    View3D* view = nullptr;
    Object3D* root = nullptr;
    spacetest::ShipsFake* ships = nullptr;
    Object3D* playerModel = nullptr;  // the player's ship's model
    std::vector<SoundRecord*> sounds;
    i32 here[3][3] = {};
    // All zero, which differs from the -1 of the current location.
    i32 elsewhere[3][3] = {};
};

// The root is found by climbing from the current view's camera through its parents. Membership
// means lying on that path, not merely under the same root.
TEST_F(ViewChainTest, TheCameraChainsRootAndItsMembers) {
    EXPECT_EQ(viewGetCurrent(), nullptr) << "no current view";
    viewSetCurrent(view);
    EXPECT_EQ(viewGetCurrent(), nullptr) << "no camera";
    EXPECT_EQ(viewContains(nullptr), 0);
    // A camera on its own is its own root.
    Object3D* lone = objectCreate();
    viewSetCamera(view, lone);
    EXPECT_EQ(viewGetCurrent(), lone);
    EXPECT_EQ(viewContains(lone), 1);
    // The view lets go of the camera before it is freed.
    viewClearCamera(view);
    objectFree(lone);
    // root <- middle <- camera.
    root = objectCreate();
    Object3D* middle = objectCreate();
    Object3D* camera = objectCreate();
    Object3D* other = objectCreate();
    objectAttach(root, middle);
    objectAttach(middle, camera);
    objectAttach(root, other);
    viewSetCamera(view, camera);
    EXPECT_EQ(viewGetCurrent(), root);
    struct Case {
        const Object3D* object;
        int contains;
    };
    // The object other shares the root but is not above the camera, so it does not belong.
    const Case cases[] = {{camera, 1}, {middle, 1}, {root, 1}, {other, 0}};
    for (const Case& c : cases) EXPECT_EQ(viewContains(c.object), c.contains);
    viewClearCamera(view);
    EXPECT_EQ(viewContains(root), 0) << "a view without a camera";
}

TEST_F(ViewChainTest, TheCameraFollowsAShip) {
    viewSetCurrent(view);
    makePlayer();
    // Attaching makes a camera under the ship's model, so the chain's root becomes the model
    // itself.
    viewAttachToShip(view, spacetest::fakePlayer());
    Object3D* follow = viewGetCamera(view);
    ASSERT_NE(follow, nullptr);
    EXPECT_EQ(follow->parent, playerModel);
    EXPECT_EQ(viewGetCurrent(), playerModel);
    EXPECT_EQ(viewContains(playerModel), 1);
    EXPECT_EQ(ships->viewDirectionResets, 1);
    // Again: a new follow camera, the old one gone, looking forward again.
    viewAttachToShip(view, spacetest::fakePlayer());
    EXPECT_EQ(ships->viewDirectionResets, 2);
    EXPECT_NE(viewGetCamera(view), nullptr);
    // The new camera is the model's sole child, which shows that the earlier one was removed and
    // not just replaced in the view.
    EXPECT_EQ(playerModel->firstChild, viewGetCamera(view));
    EXPECT_EQ(playerModel->firstChild->nextSibling, nullptr);
    // The ship's model goes first: the follow camera goes with it, and the
    // next attachment does not touch it.
    objectFree(playerModel);
    // The fake still points at the freed model until the next line gives it the new one.
    playerModel = objectCreate();
    ships->playerObject = playerModel;
    viewClearCamera(view);
    viewAttachToShip(view, nullptr);
    EXPECT_EQ(viewGetCamera(view), nullptr) << "no ship: no camera";
}

// Location is checked before distance: a sound in another system is paused if it plays and left
// alone if it does not, and playing it at home lifts the pause.
TEST_F(ViewChainTest, ASoundElsewhereIsPausedAndNeverStarted) {
    makePlayer();
    SoundRecord* s = makeSound(kSoundModePan);
    playAt(s, 0, 0, 100, false);
    EXPECT_FALSE(s->state & kSoundStatePlaying) << "not started";
    // Started directly, so that there is a playing sound to pause.
    ASSERT_EQ(soundPlay(s), 0);
    playAt(s, 0, 0, 100, false);
    EXPECT_TRUE(s->state & kSoundStatePaused);
    // Back in this system it is resumed.
    playAt(s, 0, 0, 100);
    EXPECT_FALSE(s->state & kSoundStatePaused);
    EXPECT_TRUE(s->state & kSoundStatePlaying);
}

TEST_F(ViewChainTest, WithoutAListenerNothingHappens) {
    // There is no player and no current view, so no one listens and the sound stays at rest.
    SoundRecord* s = makeSound(kSoundModePan);
    playAt(s, 0, 0, 100);
    EXPECT_EQ(s->state & kSoundStatePlaying, 0u);
    // The current view's camera root listens when there is no player.
    viewSetCurrent(view);
    // TearDown frees the root, after the sounds.
    root = objectCreate();
    viewSetCamera(view, root);
    playAt(s, 0, 0, 100);
    EXPECT_TRUE(s->state & kSoundStatePlaying);
}

// A sound to be started again is rewound unless no one could hear it start
// and it is at rest; a sound that plays is rewound all the same.
TEST_F(ViewChainTest, ASoundAtRestIsRewoundToPlayOnlyWhenHeard) {
    SoundRecord* s = makeSound(kSoundModePan);
    // Set by hand to save playing the sound to its end; a rewind clears it, which makes the rewind
    // visible.
    s->state |= kSoundStateDone;  // as a sound that has ended
    soundRewindToPlayAt(s);
    EXPECT_TRUE(s->state & kSoundStateDone) << "no listener: left as it is";
    makePlayer();
    soundRewindToPlayAt(s);
    EXPECT_FALSE(s->state & kSoundStateDone) << "heard: rewound";

    // The test sets no current view, so without the player there is no listener again.
    ships->playerObject = nullptr;
    ASSERT_EQ(soundPlay(s), 0);
    // Moves the cursor off 0, so that a rewind can be told from a sound that never advanced.
    ASSERT_EQ(device(s)->setPosition(8), host::SoundResult::Ok);
    soundRewindToPlayAt(s);
    u32 play = 1, write = 1;
    ASSERT_EQ(device(s)->cursors(play, write), host::SoundResult::Ok);
    EXPECT_EQ(play, 0u) << "playing: rewound without a listener too";
}

// Volume is 20000 * (1 - (d / 15000)^2): 7500 away gives 0.75 of it, 15000, and 5000 away gives
// 17777. Pan depends on the forward share z / d, here 4000 / 5000 = 0.8, with its sign turned for
// a sound on the right. At 15000 the sound is stopped.
TEST_F(ViewChainTest, VolumeFallsWithDistanceAndPanFollowsDirection) {
    makePlayer();
    optionsSetEfxVolume(20000);
    struct Case {
        const char* name;
        float x, y, z;
        int volume;  // -1: stopped
        int pan;     // 16-bit pan, -1: not set
    };
    const Case cases[] = {
        {"at the listener: centred", 0, 0, 0, 20000, 32768},
        {"straight ahead", 0, 0, 7500, 15000, 32768},
        {"ahead and right", 3000, 0, 4000, 17777, (-static_cast<int>(0.8f * 32768.0f)) & 0xFFFF},
        {"ahead and left", -3000, 0, 4000, 17777, static_cast<int>(0.8f * 32768.0f)},
        {"just inside 15,000", 0, 0, 14999, 2, 32768},
        {"exactly 15,000: stopped", 0, 0, 15000, -1, -1},
        {"beyond", 0, 20000, 0, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundRecord* s = makeSound(kSoundModePan);
        // Started beforehand, so the far cases show a playing sound being stopped.
        ASSERT_EQ(soundPlay(s), 0);
        playAt(s, c.x, c.y, c.z);
        if (c.volume < 0) {
            EXPECT_FALSE(s->state & kSoundStatePlaying) << "stopped, not merely silenced";
            continue;
        }
        EXPECT_TRUE(s->state & kSoundStatePlaying);
        EXPECT_EQ(s->volume, c.volume);
        // Turns the 16-bit pan into the device's -10000 to 10000. The centre 32768 gives 0; 26214
        // on the left gives 8000 - 10000 = -2000, and 39322 on the right gives 2000.
        const int expected = static_cast<int>(static_cast<i64>(c.pan) * 20000 / 65535) - 10000;
        EXPECT_EQ(device(s)->pan(), expected);
    }
    // The listener's own frame: turned nearly a quarter to the left, a
    // sound at world +z lies to its right.
    matRotY(&playerModel->orientation, -static_cast<float>(M_PI) / 2 + 0.05f);
    SoundRecord* s = makeSound(kSoundModePan);
    // With the turn 0.05 short of a quarter the forward share is about 0.05, so the pan is about
    // 63899 and the device gets about 9500.
    playAt(s, 0, 0, 1000);
    EXPECT_GT(device(s)->pan(), 9000) << "far right";
}

// With a 3D interface the sound layer passes on a position relative to the listener instead of
// working out volume and pan. The listener at x 100 hears a source at x 150 as 50 for a ship;
// beams and shots are spread to 1000, with y and z unchanged.
TEST_F(ViewChainTest, The3DPathPlacesTheSourceInTheListenersFrame) {
    makePlayer();
    objectSetPosition(playerModel, 100, 0, 0);
    optionsSetEfxVolume(20000);
    struct Case {
        const char* name;
        int group;
        float expectX;
    };
    const Case cases[] = {{"a ship sound", kSoundGroupShip, 50},
                          {"a beam", kSoundGroupBeam, 1000},
                          {"a shot", kSoundGroupShot, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundRecord* s = makeSound(kSoundMode3D);
        // Lives for one round of the loop, which is why the sound that points to it is deleted in
        // the same round.
        Fake3D fake;
        // Replaces the null device's buffer, which has no 3D interface.
        s->buffer = std::make_unique<Buffer3D>(&fake);
        s->group = c.group;
        playAt(s, 150, 10, 20);
        const std::vector<std::string> expected = {"min 2000", "max 20000", "position"};
        EXPECT_EQ(fake.calls, expected);
        EXPECT_FLOAT_EQ(fake.x, c.expectX);
        EXPECT_FLOAT_EQ(fake.y, 10);
        EXPECT_FLOAT_EQ(fake.z, 20);
        // The sound keeps its place in the world, so it can be placed again when the listener
        // moves.
        EXPECT_FLOAT_EQ(s->position[0], 150);
        EXPECT_EQ(s->volume, 32767) << "the distance path did not run";
        // The listener moves: the source follows without the group's spread.
        objectSetPosition(playerModel, 140, 0, 0);
        soundUpdatePosition(s);
        // 150 - 140 is 10 for all three groups.
        EXPECT_FLOAT_EQ(fake.x, 10);
        // Puts the listener back for the next case.
        objectSetPosition(playerModel, 100, 0, 0);
        soundDelete(s);
        // Taken off the list, or TearDown would delete it a second time.
        sounds.pop_back();
    }
    // A 3D sound without the interface keeps its place and falls back on
    // the distance.
    SoundRecord* s = makeSound(kSoundMode3D);
    // The listener still stands at x 100, so the distance is 7500 straight ahead and the volume
    // 0.75 * 20000 = 15000.
    playAt(s, 100, 0, 7500);
    EXPECT_FLOAT_EQ(s->position[2], 7500);
    EXPECT_EQ(s->volume, 15000);
}

}  // namespace
