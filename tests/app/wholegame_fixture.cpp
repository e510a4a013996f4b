/*
 * Runs the whole game inside a test process and reads back what it showed, played, logged and left
 * on disk. Input is queued ahead with fake-clock times; gameMain then runs to its end, while
 * presenters copy the 640 x 480 RGB 565 frames going to the display and step hooks such as
 * TurnToward act on the live ship. The screen readers work only on those copies, through pixelAt
 * and a table of glyphs parsed from the font sources. SetUp copies the built game and calls
 * prepareRun, which must come before each run, since it resets the devices, the modules and the
 * pointer position that all scripted mouse moves are relative to.
 */
#include "app/wholegame_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine3d/math3d.h"
#include "engine3d/object.h"
#include "font/font_writer.h"
#include "game/gameloop.h"
#include "game/gamemain.h"
#include "host/headless/headless.h"
#include "host/process.h"
#include "krx/gfx/screen.h"
#include "png/png_writer.h"
#include "shell/frameclock.h"
#include "shell/steptrace.h"
#include "ship/core/ship.h"
#include "space/world/objmgr.h"

namespace fs = std::filesystem;

namespace wholegame {
namespace {

// The list is one comma-separated string fixed at build time; empty pieces are dropped, so "a,,b"
// yields two entries.
std::vector<std::string> gameEntries() {
    std::vector<std::string> entries;
    std::stringstream list(ZOR_GAME_ENTRIES);
    std::string entry;
    while (std::getline(list, entry, ','))
        if (!entry.empty()) entries.push_back(entry);
    return entries;
}

}  // namespace

// Counts each present, including those it does not keep. A present at or after catchBefore, or in
// another mode, leaves the earlier frame and its time untouched.
void FrameCatcher::present(const host::LockedSurface& front, const host::PaletteEntry*) {
    ++presents;
    const u32 now = host::headless::devices().clock.now();
    if (now >= catchBefore || front.width != kWidth || front.height != kHeight ||
        front.format.bits != 16)
        return;
    frame.resize(static_cast<size_t>(kWidth) * kHeight);
    // Copied row by row because the surface's pitch is in bytes and may be longer than the 1280
    // bytes of visible pixels, while the kept frame is packed.
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(&frame[static_cast<size_t>(y) * kWidth],
                    front.pixels + static_cast<size_t>(y) * front.pitch, kWidth * sizeof(u16));
    frameTime = now;
}

void FrameSeries::present(const host::LockedSurface& front, const host::PaletteEntry*) {
    const u32 now = host::headless::devices().clock.now();
    // Settling comes before the copy, so a name gets the frame that was on screen until now. With
    // a name wanted at 5000 and presents at 4990 and 5010, the second present files the frame of
    // 4990. It also comes before the mode check, so a present in another mode still settles names
    // that are due.
    settle(now);
    if (front.width != kWidth || front.height != kHeight || front.format.bits != 16) return;
    last_.resize(static_cast<size_t>(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(&last_[static_cast<size_t>(y) * kWidth],
                    front.pixels + static_cast<size_t>(y) * front.pitch, kWidth * sizeof(u16));
}

// Files the last frame under each name whose time has come and forgets the request. A name that
// falls due before any frame was kept is dropped too and gets no entry in frames, so look it up
// with find or at.
void FrameSeries::settle(u32 now) {
    for (auto it = wanted_.begin(); it != wanted_.end();) {
        if (it->first > now) {
            ++it;
            continue;
        }
        if (!last_.empty()) {
            frames[it->second] = last_;
            // The folder must already exist, since an output stream creates the file but no
            // directories.
            if (const char* dump = std::getenv("ZOR_FRONT_DUMP")) {
                const std::vector<u8> png =
                    pngwriter::encode565(last_.data(), kWidth, kHeight, kWidth);
                std::ofstream(std::string(dump) + "/" + it->second + ".png", std::ios::binary)
                    .write(reinterpret_cast<const char*>(png.data()),
                           static_cast<std::streamsize>(png.size()));
            }
        }
        // erase returns the next element, so only the branch that keeps an entry advances the
        // iterator itself.
        it = wanted_.erase(it);
    }
}

// Gives an empty map for a frame of another size, such as one never caught. The area must lie
// wholly on the screen, because the index is computed without a bounds check.
std::map<u16, int> coloursIn(const std::vector<u16>& frame, const Area& area) {
    std::map<u16, int> colours;
    if (frame.size() != static_cast<size_t>(kWidth) * kHeight) return colours;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
            ++colours[frame[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)]];
    return colours;
}

namespace {
// A colour's components on one scale, 0..31.
struct Rgb {
    int r, g, b;
};
// Green has six bits in RGB 565; shifting by 6 instead of 5 drops its lowest one. Yellow 0xFFE0
// becomes 31, 31, 0.
Rgb rgbOf(u16 c) { return {c >> 11, (c >> 6) & 31, c & 31}; }
}  // namespace

int warmPixels(const std::map<u16, int>& colours) {
    int n = 0;
    for (const auto& [c, count] : colours) {
        const Rgb rgb = rgbOf(c);
        // The slack of 2 on green lets yellow through, and the limit on blue keeps out greys and
        // white: yellow 31, 31, 0 counts, while grey 15, 15, 15 fails as 60 > 15. Red below 6 is
        // taken as too dark.
        if (rgb.r >= 6 && rgb.g <= rgb.r + 2 && 4 * rgb.b <= rgb.r) n += count;
    }
    return n;
}

u16 ringColour(const std::map<u16, int>& colours) {
    u16 ring = 0;
    int most = 0;
    for (const auto& [c, count] : colours) {
        const Rgb rgb = rgbOf(c);
        // Blue must beat both other components, which rules out black and greys. The comparison of
        // counts is strict and the map is sorted, so on a tie the lower colour value stays.
        if (rgb.b > rgb.r && rgb.b > rgb.g && count > most) {
            ring = c;
            most = count;
        }
    }
    return ring;
}

namespace {

// A glyph of the sample's small font: its rows, cut to its inked columns.
struct Glyph {
    // The number of inked columns, equal to the length of each row below.
    int width = 0;
    std::vector<std::string> rows;
};
constexpr int kGlyphHeight = 7;

// The small font is font 0 with a few glyphs of its own (font 8); small
// letters have the capitals' shapes, so the capitals are read.
const std::map<char, Glyph>& consoleGlyphs() {
    // Built once, at the first call, and shared by all later readings in the process.
    static const std::map<char, Glyph> glyphs = [] {
        fontwriter::FontSource font;
        for (const char* file : {"font0.txt", "font8.txt"}) {
            fontwriter::FontSource part;
            std::string error;
            const std::string text = testsupport::readText(std::string(ZOR_TEST_SOURCE_DIR) +
                                                           "/../content/fonts/" + file);
            // The first file that parses becomes the base font, as no glyphs are there yet; the
            // next one is laid over it. A failure is reported by the expectation below, and
            // reading goes on with the glyphs at hand.
            const bool read = fontwriter::parse(text, &part, &error) &&
                              (font.glyphs.empty() ? (font = part, true)
                                                   : fontwriter::overlay(&font, part, &error));
            EXPECT_TRUE(read) << file << ": " << error;
        }
        std::map<char, Glyph> read;
        for (const auto& [code, source] : font.glyphs) {
            if (code <= ' ' || code > '~' || (code >= 'a' && code <= 'z')) continue;
            // The inked span is taken over all rows together, so the rows stay aligned with each
            // other. If the leftmost '#' of any row is in column 2 and the rightmost in column 4,
            // each row is cut to columns 2 to 4 and the width is 3. A glyph without ink is left
            // out.
            size_t first = std::string::npos, last = 0;
            for (const std::string& row : source.rows)
                for (size_t i = 0; i < row.size(); ++i)
                    if (row[i] == '#') first = std::min(first, i), last = std::max(last, i);
            if (first == std::string::npos) continue;
            Glyph& g = read[static_cast<char>(code)];
            for (const std::string& row : source.rows)
                g.rows.push_back(row.substr(first, last - first + 1));
            g.width = static_cast<int>(last - first + 1);
        }
        return read;
    }();
    return glyphs;
}

u16 pixelAt(const std::vector<u16>& frame, int x, int y) {
    // Points off the screen read as black, so the shape tests can look one pixel past an edge. The
    // frame itself must be full size, which the readers check first.
    if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return 0;
    return frame[static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)];
}

}  // namespace

// A glyph it does not know reads as '?'; a gap of three columns or more is
// a space.
std::string readConsoleText(const std::vector<u16>& frame, const Area& area, bool lowest) {
    if (frame.size() != static_cast<size_t>(kWidth) * kHeight) return "";
    // The console's text is full green.
    const auto ink = [&](int x, int y) {
        const u16 c = pixelAt(frame, x, y);
        // Green is tested on its full six bits, at least 56 of 63, with red and blue at most 4 of
        // 31.
        return (c >> 5 & 63) >= 56 && c >> 11 <= 4 && (c & 31) <= 4;
    };
    int top = -1;
    for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x)
            if (ink(x, y)) {
                // The break leaves only the row, so scanning continues downwards: without lowest
                // the first inked row stays, with it each inked row replaces the last and the
                // bottom one remains.
                if (top < 0 || lowest) top = y;
                break;
            }
    if (top < 0) return "";
    // Turns the bottom row into the top one: ink ending at row 438 gives a line starting at 432.
    // This relies on some glyph of the line having ink in its bottom row, as the other case relies
    // on one reaching the top row.
    if (lowest) top -= kGlyphHeight - 1;
    const auto column = [&](int x) {
        for (int y = top; y < top + kGlyphHeight; ++y)
            if (ink(x, y)) return true;
        return false;
    };
    std::string text;
    // Stays at -1 until the first glyph, so the blank margin on the left does not turn into a
    // space.
    int gap = -1;  // blank columns since the last glyph
    for (int x = area.x; x < area.x + area.width;) {
        if (!column(x)) {
            ++x;
            if (gap >= 0) ++gap;
            continue;
        }
        // A glyph is an unbroken run of inked columns, so two glyphs need at least one blank
        // column between them to be told apart.
        int end = x;
        while (end < area.x + area.width && column(end)) ++end;
        if (gap >= 3) text += ' ';
        char found = '?';
        for (const auto& [ch, g] : consoleGlyphs()) {
            // Only glyphs of the same width can match, and the row count check keeps the
            // comparison below within the rows. The shapes must agree on blank pixels as well as
            // inked ones. Where two characters share a shape, the lower character code wins, as
            // the map is sorted.
            if (g.width != end - x || g.rows.size() != kGlyphHeight) continue;
            bool same = true;
            for (int r = 0; r < kGlyphHeight && same; ++r)
                for (int i = 0; i < g.width && same; ++i)
                    same = (g.rows[static_cast<size_t>(r)][static_cast<size_t>(i)] == '#') ==
                           ink(x + i, top + r);
            if (same) {
                found = ch;
                break;
            }
        }
        text += found;
        gap = 0;
        x = end;
    }
    return text;
}

std::optional<int> readRadarDistance(const std::vector<u16>& frame) {
    // Takes only the strip of 12 rows at the top left of the panel, which keeps the rest of the
    // display out of the reading.
    const std::string text = readConsoleText(frame, Area{kMainPanel.x + 4, kMainPanel.y, 100, 12});
    if (text.empty()) return std::nullopt;
    int value = 0;
    for (char ch : text) {
        // A K ends the number and multiplies it: "12K" gives 12000, "1185" gives 1185. A space or
        // an unknown glyph before it makes the whole reading fail, so a misread is not mistaken
        // for a distance.
        if (ch == 'K') return value * 1000;
        if (ch < '0' || ch > '9') return std::nullopt;
        value = value * 10 + (ch - '0');
    }
    return value;
}

std::string readTargetName(const std::vector<u16>& frame) {
    // The strip covers rows 440 to 469, down to the panel's last row. Reading its lowest line
    // skips green ink higher up.
    return readConsoleText(frame, Area{kTargetPanel.x, kTargetPanel.y + 28, kTargetPanel.width, 30},
                           true);
}

std::optional<Bracket> readTargetBracket(const std::vector<u16>& frame,
                                         const std::vector<u16>& colours) {
    if (frame.size() != static_cast<size_t>(kWidth) * kHeight) return std::nullopt;
    const Area& v = kFlightView;
    // A top left corner: a stroke right and one down in its colour, nothing
    // inside or beyond; a bottom right one the same turned about. One pass
    // over the view finds both for every colour.
    struct Corners {
        std::vector<std::pair<int, int>> topLefts, bottomRights;
    };
    // Corners are kept apart by colour, at the same index as in colours, so corners of two colours
    // never pair up. A colour listed twice collects its corners under the first index only.
    std::vector<Corners> found(colours.size());
    const u16* const first = colours.data();
    const u16* const last = first + colours.size();
    for (int y = v.y; y < v.y + v.height; ++y) {
        const u16* row = frame.data() + static_cast<size_t>(y) * kWidth;
        for (int x = v.x; x < v.x + v.width; ++x) {
            const u16 c = row[x];
            const u16* colour = first;
            while (colour != last && *colour != c) ++colour;
            if (colour == last) continue;
            const auto is = [&](int px, int py) { return pixelAt(frame, px, py) == c; };
            Corners& corners = found[static_cast<size_t>(colour - first)];
            // The pixels to the left and above must differ, so the middle of a longer line does
            // not count as a corner; the one diagonally inside must differ, so a filled patch does
            // not either.
            if (is(x + 1, y) && is(x, y + 1) && !is(x + 1, y + 1) && !is(x - 1, y) && !is(x, y - 1))
                corners.topLefts.push_back({x, y});
            if (is(x - 1, y) && is(x, y - 1) && !is(x - 1, y - 1) && !is(x + 1, y) && !is(x, y + 1))
                corners.bottomRights.push_back({x, y});
        }
    }
    // Colours are tried in the caller's order, and the first pair that fits is returned. Top left
    // (300, 180) and bottom right (340, 220) fit only if the strokes at (340, 180) and (300, 220)
    // are there too. Both sides must span at least 3 pixels.
    for (size_t k = 0; k < colours.size(); ++k) {
        const auto is = [&](int px, int py) { return pixelAt(frame, px, py) == colours[k]; };
        for (const auto& [l, t] : found[k].topLefts)
            for (const auto& [r, b] : found[k].bottomRights)
                if (r - l >= 3 && b - t >= 3 && is(r, t) && is(r - 1, t) && is(r, t + 1) &&
                    is(l, b) && is(l + 1, b) && is(l, b - 1))
                    return Bracket{l, t, r, b};
    }
    return std::nullopt;
}

std::optional<RadarMark> readRadarMark(const std::vector<u16>& frame) {
    if (frame.size() != static_cast<size_t>(kWidth) * kHeight) return std::nullopt;
    // The target's mark: the ships' red, lightened.
    const auto is = [&](int x, int y) {
        const u16 c = pixelAt(frame, x, y);
        // Red and blue run to 31 here, but green to 63, so its limits are on twice the scale.
        const int r = c >> 11, g = c >> 5 & 63, b = c & 31;
        return r >= 30 && g >= 24 && g <= 44 && b >= 12 && b <= 22;
    };
    const Area& p = kMainPanel;
    // The leftmost column holding the mark's colour is taken as the stalk; the rest of the reading
    // looks only at this column and the one to its right.
    int left = -1;
    for (int y = p.y; y < p.y + p.height; ++y)
        for (int x = p.x; x < p.x + p.width; ++x)
            if (is(x, y) && (left < 0 || x < left)) left = x;
    if (left < 0) return std::nullopt;
    // The stalk runs from the ground point to its head, which has a pixel
    // to its right.
    int top = -1, bottom = -1;
    for (int y = p.y; y < p.y + p.height; ++y)
        if (is(left, y)) {
            if (top < 0) top = y;
            bottom = y;
        }
    int head = top;
    for (int y = top; y <= bottom; ++y)
        if (is(left + 1, y)) head = y;
    // The ground point is the end of the stalk away from the head. The panel's centre is (158,
    // 441), so a stalk in column 168 from row 430 to 436 with its head at 430 has its ground at
    // 436 and gives x 10, z 5, up 1. Rows grow downwards, hence the swapped subtraction for z. A
    // stalk of one row gives 0.
    const int ground = head == top ? bottom : top;
    return RadarMark{left - (p.x + p.width / 2), p.y + p.height / 2 - ground,
                     head < ground   ? 1
                     : head > ground ? -1
                                     : 0};
}

bool missingFileLine(const std::string& line) {
    // Tested before the signs, because such a line may contain one of them as well.
    if (line.find("...creating.") != std::string::npos) return false;
    // The first letter is left off so that both "Couldn't" and "couldn't" match; the search is
    // case-sensitive.
    static const char* const kSigns[] = {"ouldn't find", "ouldn't open", "ouldn't load",
                                         "not found",    "No such file", "missing"};
    for (const char* sign : kSigns)
        if (line.find(sign) != std::string::npos) return true;
    return false;
}

void expectEveryFileFound(const std::string& gameDirectory) {
    const std::string log = testsupport::readText(gameDirectory + "/zordbg.txt");
    // Without this an empty log would pass, as the loop below would have no lines to object to.
    EXPECT_FALSE(log.empty()) << "no debug log";
    std::istringstream lines(log);
    for (std::string line; std::getline(lines, line);) EXPECT_FALSE(missingFileLine(line)) << line;
}

// Takes the first object that has both the name and a 3D body. Real angles lie between 0 and pi,
// so -1 cannot be confused with one; callers must test for it before comparing with a limit.
float playerAngleTo(const char* objectName) {
    const ShipRecord* player = shipGetPlayer();
    if (!player || !player->object || !objectName) return -1.0f;
    for (SpaceObject* o = objmgrGetNext(nullptr); o; o = objmgrGetNext(o)) {
        const char* name = objmgrGetName(o);
        const Object3D* body = objmgrGetObject3D(o);
        if (!name || !body || std::strcmp(name, objectName) != 0) continue;
        // The nose is the ship's own +z axis; the orientation turns it into world space. The
        // result must have unit length, since only the distance is divided out below.
        const Point3D ahead{0.0f, 0.0f, 1.0f};
        Point3D heading;
        vecMulMatrix(&ahead, &player->object->orientation, &heading);
        const Point3D& from = player->object->position;
        const Point3D to{body->position.x - from.x, body->position.y - from.y,
                         body->position.z - from.z};
        const float length = std::sqrt(to.x * to.x + to.y * to.y + to.z * to.z);
        // A body at the ship's very position has no direction and counts as dead ahead, which also
        // avoids a division by zero.
        if (length <= 0.0f) return 0.0f;
        const float c = (heading.x * to.x + heading.y * to.y + heading.z * to.z) / length;
        // Rounding can push the cosine slightly past 1, for which acos would give NaN. With
        // heading (0, 0, 1) and a body at (100, 0, 100) from the ship, c is about 0.707 and the
        // angle about 0.785.
        return std::acos(std::clamp(c, -1.0f, 1.0f));
    }
    return -1.0f;
}

void TurnToward::start(u8 scan, u32 time, const char* name, float angle) {
    // Must come first, as it clears pressed. The press is then queued at once for its time, so
    // step has only the release left to do.
    startAbeam(scan, time, name, 0.0f, angle);
    host::headless::devices().input.press(time, scan);
    pressed = true;
}

void TurnToward::startAbeam(u8 scan, u32 time, const char* name, float off, float angle) {
    key = scan;
    from = time;
    // Only the pointer is kept, so the name must outlive the turn.
    body = name;
    within = angle;
    abeam = off;
    pressed = false;
    done = false;
}

// Must run at each step of the game. A default-built object has key 0 and does nothing, so it can
// be stepped before any turn is started.
void TurnToward::step() {
    if (done || !key) return;
    const u32 now = host::headless::devices().clock.now();
    if (now < from) return;
    const float angle = playerAngleTo(body);
    if (!pressed) {
        // The answer -1 for a missing ship or body is below any abeam of 0 or more, so the press
        // waits until both exist.
        if (angle < abeam) return;
        host::headless::devices().input.press(now, key);
        pressed = true;
        return;
    }
    // The negative case needs its own test: -1 is also below within, and would otherwise let the
    // key go when the body cannot be found.
    if (angle < 0.0f || angle > within) return;
    host::headless::devices().input.release(now, key);
    done = true;
}

size_t audibleSamples() {
    size_t audible = 0;
    for (host::NullSoundBuffer* b : host::headless::devices().sound.buffers()) {
        if (b->format().bits != 16) continue;
        const std::vector<u8>& bytes = b->captured();
        // A 16-bit sample counts once if either of its bytes is non-zero; an odd byte at the end
        // is ignored.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) audible += bytes[i] || bytes[i + 1];
    }
    return audible;
}

// Maps each relative path to its size, or "dir", followed by its write time in clock ticks, so two
// snapshots can be compared as whole maps. Errors go into a code instead of being thrown; a
// directory that cannot be opened gives an empty map.
std::map<std::string, std::string> snapshot(const std::string& directory) {
    std::map<std::string, std::string> files;
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(directory, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        const fs::path& p = it->path();
        std::string what = it->is_directory() ? "dir" : std::to_string(fs::file_size(p, error));
        what += " " + std::to_string(fs::last_write_time(p, error).time_since_epoch().count());
        files[fs::relative(p, directory, error).string()] = what;
    }
    return files;
}

std::map<std::string, std::string> snapshotBuiltGame() {
    std::map<std::string, std::string> files;
    // Only the listed entries are looked at, so other files in the build directory do not show.
    // The contents of a directory are filed below its name, as in "entry/name".
    for (const std::string& entry : gameEntries()) {
        const fs::path path = fs::path(ZOR_GAME_DIR) / entry;
        std::error_code error;
        files[entry] =
            fs::is_directory(path, error) ? "dir" : std::to_string(fs::file_size(path, error));
        files[entry] +=
            " " + std::to_string(fs::last_write_time(path, error).time_since_epoch().count());
        if (fs::is_directory(path, error))
            for (const auto& [name, what] : snapshot(path.string()))
                files[entry + "/" + name] = what;
    }
    return files;
}

// Meant to be called again and again: each call past the deadline repeats the quit request. With a
// deadline of 200000 the requests start at 200001, and the process ends at the first call from
// 230000 on.
void endRunAfter(u32 now, u32 deadline) {
    constexpr u32 kGrace = 30000;
    // This also guards the unsigned subtraction below, which would wrap round before the deadline.
    if (now <= deadline) return;
    gameQuit();
    if (now - deadline < kGrace) return;
    std::fprintf(stderr, "The run still goes on %u ms after its deadline: it lost its way.\n",
                 now - deadline);
    // _Exit runs no destructors or exit handlers and need not flush streams, so the message is
    // pushed out first.
    std::fflush(stderr);
    std::_Exit(1);
}

void copyBuiltGame(const std::string& directory) {
    for (const std::string& entry : gameEntries()) {
        const fs::path from = fs::path(ZOR_GAME_DIR) / entry;
        ASSERT_TRUE(fs::exists(from)) << from << " is missing: build the sample data";
        // Without an overwrite option, copying onto an existing file throws, so the target must
        // not hold these entries yet.
        fs::copy(from, fs::path(directory) / entry, fs::copy_options::recursive);
    }
}

void WholeGame::SetUp() {
    ModuleTest::SetUp();
    copyGame();
    // Has to be set before prepareRun, which hands it to the fake process.
    programPath = game.path() + "/zor";
    prepareRun();
}

void WholeGame::copyGame() {
    std::error_code error;
    // Emptied first because copyBuiltGame cannot overwrite; this also removes whatever an earlier
    // run wrote.
    for (const auto& it : fs::directory_iterator(game.path(), error)) fs::remove_all(it.path());
    copyBuiltGame(game.path());
}

void WholeGame::prepareRun() {
    dev = &host::headless::install();
    testsupport::resetAllModules();
    video_set_layer_hooks(nullptr);
    host::clearExitHooks();
    dev->process.setProgramPath(programPath);
    // The working directory differs from the game's, so a run shows whether the game finds its
    // files without relying on where it was started.
    ASSERT_TRUE(dev->process.setCurrentDirectory(elsewhere.path()));
    dev->clock.set(kStart);
    // Also puts catchBefore back to its default, so a test must choose its time after this call.
    catcher = FrameCatcher{};
    dev->display.setPresenter(&catcher);
    // The position starts at the centre, where the game's pointer starts; it must be reset along
    // with the devices, or the first move of a second run would be off.
    pointerX_ = kWidth / 2;
    pointerY_ = kHeight / 2;
}

void WholeGame::TearDown() {
    // The sink and the presenter are taken off before anything is reset, because they may refer to
    // objects of the test; the catcher is a member and is destroyed with it.
    setStepTraceSink(nullptr);
    dev->display.setPresenter(nullptr);
    testsupport::resetAllModules();
    video_set_layer_hooks(nullptr);
    host::clearExitHooks();
    ModuleTest::TearDown();
}

int WholeGame::run(std::vector<std::string> switches) {
    // Becomes argv[0]. It is inserted before the pointers are collected, since an insertion can
    // move the strings.
    switches.insert(switches.begin(), programPath);
    std::vector<char*> argv;
    for (std::string& s : switches) argv.push_back(s.data());
    return gameMain(static_cast<int>(argv.size()), argv.data());
}

void WholeGame::moveTo(u32 time, int x, int y) {
    // The mouse reports only movement, so the distance is taken from the last scripted position:
    // from (320, 240) to (520, 178) it queues 200, -62. Moves must therefore be scripted in the
    // order of their times.
    dev->input.mouseMove(time, x - pointerX_, y - pointerY_);
    pointerX_ = x;
    pointerY_ = y;
}

void WholeGame::clickAt(u32 time, int x, int y) {
    // The button goes down 50 ms after the move and up 100 ms later, so the next scripted click
    // should start after time + 150.
    moveTo(time, x, y);
    dev->input.mouseButtons(time + 50, true, false);
    dev->input.mouseButtons(time + 150, false, false);
}

// Works backwards from time. For row 2 the arrow presses fall at time - 901, - 701 and - 501, so
// the delay of 500 ms has just passed at time. The first input is then at time - 1201, which must
// not lie before the run's start.
void WholeGame::chooseMission(u32 time, int row) {
    // The column's button works at its press; the release follows while
    // the press's beep still sounds.
    const u32 keys = time - kListActivationMs - 1 - 200 * static_cast<u32>(row);
    moveTo(keys - 300, kColumnX, columnY(kMissionsSlot));
    dev->input.mouseButtons(keys - 250, true, false);
    dev->input.mouseButtons(keys - 220, false, false);
    moveTo(keys - 150, 130, 220);
    // The row, with the arrow key; the list takes it once the keys have
    // rested for its activation delay.
    for (int i = 0; i <= row; ++i) {
        // Row 0 needs one press as well, hence row + 1 presses in all.
        dev->input.press(keys + 200 * static_cast<u32>(i), kDown);
        dev->input.release(keys + 200 * static_cast<u32>(i) + 50, kDown);
    }
}

void WholeGame::createMission(u32 time, bool flyPatrolShip) {
    chooseMission(time, kCreateRow);
    clickAt(time + 200, 176, 216);
    clickAt(time + 900, 300, 140);
    clickAt(time + 1600, 176, 336);
    clickAt(time + 2300, 347, 377);
    if (flyPatrolShip) clickAt(time + 3200, 130, 245);
    // The same point as the Start click at time + 2300. It comes 900 ms after that one, or 1600 ms
    // when a ship is picked in between.
    clickAt(time + (flyPatrolShip ? 3900 : 3200), 347, 377);
}

void tapKey(u32 time, u8 scan, u32 hold) {
    host::headless::devices().input.press(time, scan);
    host::headless::devices().input.release(time + hold, scan);
}

void WholeGame::key(u32 time, u8 scan, u32 hold) { tapKey(time, scan, hold); }

void WholeGame::saveInFlight(u32 time, int slot, u8 letter) {
    key(time, kEscape);
    clickAt(time + 900, kColumnX, columnY(kSaveSlot));
    // For slot 2 the presses fall at 1800, 2000 and 2200, the letter at 3300 and Enter at 3600.
    // The wait after the last press is 900 ms plus 100 for each slot, above the list's activation
    // delay.
    for (int i = 0; i <= slot; ++i) key(time + 1800 + 200 * static_cast<u32>(i), kDown);
    // The name once the list has settled on the row.
    const u32 name = time + 2700 + 300 * static_cast<u32>(slot);
    key(name, letter);
    key(name + 300, kEnter);
}

void WholeGame::quitFromTitle(u32 time) {
    key(time, kEscape, 100);
    // The 400 ms give the quit page time to open, since C is meant for that page.
    key(time + 400, kC, 100);
}

std::vector<u8> WholeGame::framePng() const {
    // Without a caught frame the result is empty, not a blank picture.
    if (catcher.frame.empty()) return {};
    return pngwriter::encode565(catcher.frame.data(), kWidth, kHeight, kWidth);
}

}  // namespace wholegame
