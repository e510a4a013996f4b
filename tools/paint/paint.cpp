/*
 * Draws pictures from a text description, one command a line, and reduces them to palette indices
 * or coverage levels. paint splits the text into words; Painter::run then reads the size and frame
 * count and, for each frame, resets the canvas and drawing state, runs the remaining commands in
 * order and quantises the result. Commands are found in a table that also says which arguments to
 * read before the handler is called. Numbers and colours may be ranges such as 10..20, read at the
 * frame's place in the animation, so one description can give frames that differ. The first error
 * stops the run.
 */
#include "paint/paint.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <unordered_map>

#include "common/line_reader.h"
#include "stroke/stroke_font.h"

namespace paint {
namespace {

constexpr int kMaxSide = 4096;
constexpr int kMaxFrames = 256;
constexpr float kDitherStep = 12.0f;  // colour units spread by the dither

// The channels run from 0 to 255 and are not multiplied by alpha. They stay fractional until
// quantise rounds them, so faint layers can add up.
struct Colour {
    float r = 0, g = 0, b = 0, a = 0;  // a: 0 transparent .. 1 opaque
};

// words[0] is the command and the arguments follow from 1. colour and noise also build short Lines
// of their own, with the original number, to reuse the readers on parts of a word.
struct Line {
    int number = 0;
    std::vector<std::string> words;
};

// A deterministic generator of our own (the pictures must not change with
// the C library).
struct Random {
    u32 state = 1;
    u32 next() {
        // Unsigned arithmetic wraps at 32 bits by definition, so the sequence is the same on each
        // platform. The low bits of such a generator repeat soonest, and the shift drops eight of
        // them.
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    // 24 bits fit a float exactly, so the largest result is 16777215/16777216 and 1 is not
    // reached.
    float unit() { return static_cast<float>(next() & 0xFFFFFF) / 16777216.0f; }
};

// Where drawing may change pixels: everywhere, a rectangle or a disc.
struct Clip {
    enum Kind { None, Rect, Disc } kind = None;
    float a = 0, b = 0, c = 0, d = 0;  // x, y, w, h or cx, cy, r
    bool allows(int x, int y) const {
        if (kind == Rect) return x >= a && y >= b && x < a + c && y < b + d;
        if (kind == Disc) return std::hypot(x + 0.5f - a, y + 0.5f - b) < c;
        return true;
    }
};

struct Canvas {
    int width = 0;
    int height = 0;
    std::vector<Colour> pixels;
    Clip clip;
    Colour& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
    // False also for pixels the clip shuts out. Commands that write through at, which checks
    // nothing, must ask here first to stay on the canvas and respect the clip.
    bool inside(int x, int y) const {
        return x >= 0 && y >= 0 && x < width && y < height && clip.allows(x, y);
    }
    // Lays a colour over a pixel with a coverage 0..1.
    void blend(int x, int y, const Colour& c, float cover) {
        if (!inside(x, y) || cover <= 0.0f) return;
        Colour& d = at(x, y);
        const float a = std::clamp(c.a * cover, 0.0f, 1.0f);
        // Channels are weighted by alpha and divided by the new alpha. Half-opaque red over opaque
        // blue gives red 127.5, blue 127.5 and alpha 1; over a transparent pixel it stays pure red
        // with alpha 0.5.
        const float out = a + d.a * (1.0f - a);
        if (out <= 0.0f) {
            d = Colour{};
            return;
        }
        d.r = (c.r * a + d.r * d.a * (1.0f - a)) / out;
        d.g = (c.g * a + d.g * d.a * (1.0f - a)) / out;
        d.b = (c.b * a + d.b * d.a * (1.0f - a)) / out;
        d.a = out;
    }
};

// The values of a command's leading arguments, in the order its argument
// letters give them.
struct Values {
    // Slots count per kind: "spots 50 2 5 #ffffff" fills i[0], n[0], n[1] and c[0]. readArgs does
    // not check the array sizes, so a command's letters must fit them.
    std::array<int, 8> i{};     // 'i': integers
    std::array<float, 8> n{};   // 'n': numbers
    std::array<Colour, 2> c{};  // 'c': colours
};

// Runs one description. It keeps a reference to the options and the error pointer, so both must
// outlive it, and the pointer must not be null because fail writes through it.
class Painter {
public:
    Painter(const Options& options, std::string* error) : options_(options), error_(error) {}

    bool run(const std::vector<Line>& lines, std::vector<Picture>* frames);

private:
    using Handler = bool (Painter::*)(const Line&, const Values&);
    struct Command {
        std::string_view name;
        // The leading arguments, one letter each, read before the handler
        // runs: 'i' an integer, 'n' a number, 'c' a colour.
        std::string_view args;
        Handler run;
    };
    static const Command kCommands[];

    bool fail(const Line& line, const std::string& message) {
        *error_ = toolio::lineMessage(line.number, message);
        return false;
    }
    bool number(const Line& line, size_t i, float* out);
    bool integer(const Line& line, size_t i, int* out);
    bool colour(const Line& line, size_t i, Colour* out);
    bool readArgs(const Line& line, std::string_view letters, Values* v);
    bool execute(const Line& line);

    // The commands.
    bool seed(const Line& line, const Values& v);
    bool output(const Line& line, const Values& v);
    bool dither(const Line& line, const Values& v);
    bool font(const Line& line, const Values& v);
    bool clear(const Line& line, const Values& v);
    bool clip(const Line& line, const Values& v);
    bool rect(const Line& line, const Values& v);
    bool box(const Line& line, const Values& v);
    bool bevel(const Line& line, const Values& v);
    bool gradient(const Line& line, const Values& v);
    bool disc(const Line& line, const Values& v);
    bool ring(const Line& line, const Values& v);
    bool glow(const Line& line, const Values& v);
    bool strokeLine(const Line& line, const Values& v);
    bool poly(const Line& line, const Values& v);
    bool noise(const Line& line, const Values& v);
    bool spots(const Line& line, const Values& v);
    bool stars(const Line& line, const Values& v);
    bool shade(const Line& line, const Values& v);
    bool text(const Line& line, const Values& v);

    void fillRect(const Values& v, bool outline);
    enum class Round { Disc, Ring, Glow };
    bool roundWithExtra(const Line& line, const Values& v, Round kind, float fallback);
    void drawRound(Round kind, float cx, float cy, float r, float extra, const Colour& c);

    Picture quantise();
    u8 nearest(int r, int g, int b);

    const Options& options_;
    std::string* error_;
    Canvas canvas_;
    float t_ = 0.0f;
    // Shared by spots and stars, each going on where the one before stopped, so adding or
    // reordering them changes those that follow. noise uses a generator of its own and leaves this
    // one alone.
    Random random_;
    u32 seed_ = 1;
    bool dither_ = true;
    bool coverage_ = false;
    strokefont::Font font_;
    bool hasFont_ = false;
    // Keyed by rounded RGB and kept across frames, which holds as long as the options do not
    // change.
    std::unordered_map<u32, u8> nearestCache_;
};

// A handler finds its extra words by position: four letters put gradient's direction at word 5,
// seven put noise's first stop at word 8. Changing the letters means changing those indices and
// the Values slots the handler reads.
const Painter::Command Painter::kCommands[] = {
    {"seed", "i", &Painter::seed},
    {"output", "", &Painter::output},
    {"dither", "", &Painter::dither},
    {"font", "", &Painter::font},
    {"clear", "c", &Painter::clear},
    {"clip", "", &Painter::clip},
    {"rect", "iiiic", &Painter::rect},
    {"box", "iiiic", &Painter::box},
    {"bevel", "iiiiicc", &Painter::bevel},
    {"gradient", "iiii", &Painter::gradient},  // then h|v|r COLOUR COLOUR
    {"disc", "nnnc", &Painter::disc},          // then [SOFT]
    {"ring", "nnnnc", &Painter::ring},
    {"glow", "nnnc", &Painter::glow},  // then [POWER]
    {"line", "nnnnnc", &Painter::strokeLine},
    {"poly", "c", &Painter::poly},          // then X Y X Y X Y ...
    {"noise", "iiiiiii", &Painter::noise},  // then V:COLOUR...
    {"spots", "innc", &Painter::spots},
    {"stars", "ic", &Painter::stars},
    {"shade", "nnnnnnn", &Painter::shade},
    {"text", "iinnc", &Painter::text},  // then ALIGN "TEXT"
};

// Reads word i as a number, or as a range taken at t_: 10..20 gives 12.5 at t_ 0.25. *out is left
// alone on failure.
bool Painter::number(const Line& line, size_t i, float* out) {
    if (i >= line.words.size()) return fail(line, "missing number");
    const std::string& w = line.words[i];
    const size_t range = w.find("..");
    float from = 0, to = 0;
    if (!toolio::parseFloat(std::string_view(w).substr(0, range), &from) ||
        (range != std::string::npos && !toolio::parseFloat(w.substr(range + 2), &to)))
        return fail(line, "bad number \"" + w + "\"");
    *out = range == std::string::npos ? from : from + (to - from) * t_;
    return true;
}

bool Painter::integer(const Line& line, size_t i, int* out) {
    float v = 0;
    if (!number(line, i, &v)) return false;
    // Tested before rounding, so the conversion to int cannot overflow and sums such as x + w in
    // the handlers stay far from int's limit.
    if (v < -1e6f || v > 1e6f) return fail(line, "number out of range");
    *out = static_cast<int>(std::lround(v));
    return true;
}

bool Painter::colour(const Line& line, size_t i, Colour* out) {
    if (i >= line.words.size()) return fail(line, "missing colour");
    const std::string& w = line.words[i];
    if (const size_t range = w.find(".."); range != std::string::npos) {
        // The two ends go back through this function as words of a small Line, so errors keep the
        // line number. none is black with alpha 0, so none..#ff0000 at t_ 0.5 gives red 127.5 with
        // alpha 0.5.
        Line ends{line.number, {w.substr(0, range), w.substr(range + 2)}};
        Colour a, b;
        if (!colour(ends, 0, &a) || !colour(ends, 1, &b)) return false;
        *out = Colour{a.r + (b.r - a.r) * t_, a.g + (b.g - a.g) * t_, a.b + (b.b - a.b) * t_,
                      a.a + (b.a - a.a) * t_};
        return true;
    }
    if (w == "none") {
        *out = Colour{};
        return true;
    }
    // "#" and six or eight hexadecimal digits.
    u32 v = 0;
    if ((w.size() != 7 && w.size() != 9) || w[0] != '#' ||
        w.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos ||
        !toolio::parseInteger(std::string_view(w).substr(1), &v, 0, 0xFFFFFFFF, 16))
        return fail(line, "bad colour \"" + w + "\"");
    const bool alpha = w.size() == 9;
    // Alpha is the lowest byte: #ff800080 splits into ff8000 and 80, an alpha of 128/255 or about
    // 0.5.
    const u32 rgb = alpha ? v >> 8 : v;
    out->r = static_cast<float>((rgb >> 16) & 0xFF);
    out->g = static_cast<float>((rgb >> 8) & 0xFF);
    out->b = static_cast<float>(rgb & 0xFF);
    out->a = alpha ? static_cast<float>(v & 0xFF) / 255.0f : 1.0f;
    return true;
}

// Periodic value noise: a lattice of px x py random values per octave,
// smoothly interpolated, octaves of doubling frequency and halving weight.
struct Noise {
    std::vector<std::vector<float>> lattices;
    std::vector<int> px, py;
    float at(float u, float v) const {  // u, v in 0..1
        float sum = 0, weight = 1, total = 0;
        for (size_t o = 0; o < lattices.size(); ++o) {
            const float x = u * px[o], y = v * py[o];
            const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
            const float fx = x - x0, fy = y - y0;
            // Eases between lattice points with zero slope at each, which hides the grid's
            // creases; a fraction of 0.25 becomes 0.15625.
            const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
            auto value = [&](int i, int j) {
                // Wraps the index, so the point after the last is the first and the pattern tiles.
                // Adding the period before the second remainder takes care of negative indices.
                i = ((i % px[o]) + px[o]) % px[o];
                j = ((j % py[o]) + py[o]) % py[o];
                return lattices[o][static_cast<size_t>(j) * px[o] + i];
            };
            const float top = value(x0, y0) + (value(x0 + 1, y0) - value(x0, y0)) * sx;
            const float bottom =
                value(x0, y0 + 1) + (value(x0 + 1, y0 + 1) - value(x0, y0 + 1)) * sx;
            sum += (top + (bottom - top) * sy) * weight;
            total += weight;
            weight *= 0.5f;
        }
        return total > 0 ? sum / total : 0.0f;
    }
};

bool Painter::noise(const Line& line, const Values& v) {
    const int x0 = v.i[0], y0 = v.i[1], w = v.i[2], h = v.i[3], px = v.i[4], py = v.i[5],
              octaves = v.i[6];
    if (px < 1 || py < 1 || px > 256 || py > 256 || octaves < 1 || octaves > 8)
        return fail(line, "noise periods or octaves out of range");
    std::vector<std::pair<float, Colour>> ramp;
    // Words 1 to 7 were read by readArgs. A stop's value is one plain number, while its colour
    // goes through colour and so may be a range or none.
    for (size_t i = 8; i < line.words.size(); ++i) {
        const std::string& w8 = line.words[i];
        const size_t colon = w8.find(':');
        if (colon == std::string::npos) return fail(line, "ramp stops are V:COLOUR");
        float at = 0;
        if (!toolio::parseFloat(std::string_view(w8).substr(0, colon), &at))
            return fail(line, "bad ramp stop \"" + w8 + "\"");
        Line one{line.number, {w8.substr(colon + 1)}};
        Colour c;
        if (!colour(one, 0, &c)) return false;
        ramp.push_back({at, c});
    }
    if (ramp.empty()) return fail(line, "noise needs a colour ramp");
    Noise n;
    Random r;
    // Starting from seed_ gives the same pattern for the same periods and octaves, whatever was
    // drawn before, and holds it still from frame to frame unless the seed changes.
    r.state = seed_;
    for (int o = 0; o < octaves; ++o) {
        // Periods double with each octave but stop at 1,024, so a lattice holds at most 1,048,576
        // values: 100 goes on as 200, 400, 800, 1024.
        const int ox = std::min(px << o, 1024), oy = std::min(py << o, 1024);
        n.px.push_back(ox);
        n.py.push_back(oy);
        std::vector<float> lattice(static_cast<size_t>(ox) * oy);
        for (float& value : lattice) value = r.unit();
        n.lattices.push_back(std::move(lattice));
    }
    // Fractal sums bunch round the middle: stretch them back to 0..1.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float level = n.at((x + 0.5f) / w, (y + 0.5f) / h);
            // 0.5 stays put and 0.3 becomes 0.14, while values below about 0.22 or above about
            // 0.78 are cut to 0 or 1.
            level = std::clamp((level - 0.5f) * 1.8f + 0.5f, 0.0f, 1.0f);
            Colour c = ramp.front().second;
            // Replaces c stop by stop until the level lies below the lower one, which takes the
            // stops to be written in rising order. With black at 0, red at 0.5 and white at 1,
            // level 0.75 first gives red, then halfway from red to white. Levels outside the stops
            // get the end colours.
            for (size_t i = 1; i < ramp.size(); ++i) {
                if (level < ramp[i - 1].first) break;
                // Two stops at the same value have no span and make a hard edge, taking the later
                // colour.
                const float span = ramp[i].first - ramp[i - 1].first;
                const float f =
                    span > 0 ? std::clamp((level - ramp[i - 1].first) / span, 0.0f, 1.0f) : 1.0f;
                const Colour& a = ramp[i - 1].second;
                const Colour& b = ramp[i].second;
                c = Colour{a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f,
                           a.a + (b.a - a.a) * f};
            }
            canvas_.blend(x0 + x, y0 + y, c, 1.0f);
        }
    return true;
}

bool Painter::text(const Line& line, const Values& v) {
    const int x = v.i[0], y = v.i[1];
    const float size = v.n[0], weight = v.n[1];
    const Colour& c = v.c[0];
    if (line.words.size() != 8) return fail(line, "text X Y SIZE WEIGHT COLOUR ALIGN \"TEXT\"");
    if (!hasFont_) return fail(line, "text before a font");
    if (!(size >= 1 && size <= 400 && weight > 0 && weight <= size)) return fail(line, "bad size");
    const std::string& align = line.words[6];
    const strokefont::Coverage cov =
        strokefont::renderText(font_, line.words[7], size, weight, weight * 1.5f);
    int left = x;
    if (align == "centre")
        left = x - cov.width / 2;
    else if (align == "right")
        left = x - cov.width;
    else if (align != "left")
        return fail(line, "alignment is left, centre or right");
    // The block is raised by half the stroke's weight: weight 5 puts its top row at Y - 3.
    const int top = y - static_cast<int>(std::lround(weight * 0.5f));
    for (int j = 0; j < cov.height; ++j)
        for (int i = 0; i < cov.width; ++i)
            canvas_.blend(left + i, top + j, c, cov.values[static_cast<size_t>(j) * cov.width + i]);
    return true;
}

// A coordinate as an int for a pixel loop. Far beyond any canvas it is held
// at +-1e9: a float outside int's range has no int value.
int pixel(float v) {
    constexpr float kFar = 1e9f;
    // A NaN fails the first comparison and becomes -1e9. The limit also leaves room below int's
    // maximum for a loop's last increment.
    return static_cast<int>(v >= -kFar ? (v <= kFar ? v : kFar) : -kFar);
}

// Distance to the segment a-b, not to the endless line: t is the nearest place along it, clamped
// to the ends. From (13, 4) to (0, 0)-(10, 0), t is held at 1 and the distance is 5. A segment of
// no length keeps t at 0 and acts as a point.
float segmentDistance(float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    const float length2 = dx * dx + dy * dy;
    float t = 0.0f;
    if (length2 > 0.0f) t = std::clamp(((px - ax) * dx + (py - ay) * dy) / length2, 0.0f, 1.0f);
    const float ex = ax + t * dx - px, ey = ay + t * dy - py;
    return std::sqrt(ex * ex + ey * ey);
}

bool Painter::readArgs(const Line& line, std::string_view letters, Values* v) {
    // One counter per kind; the conditional below evaluates a single branch, so one counter moves
    // per letter. Words beyond the letters are left for the handler.
    size_t ints = 0, numbers = 0, colours = 0;
    for (size_t k = 0; k < letters.size(); ++k) {
        const size_t at = k + 1;  // word 0 is the command
        const bool ok = letters[k] == 'i'   ? integer(line, at, &v->i[ints++])
                        : letters[k] == 'n' ? number(line, at, &v->n[numbers++])
                                            : colour(line, at, &v->c[colours++]);
        if (!ok) return false;
    }
    return true;
}

bool Painter::execute(const Line& line) {
    const std::string& op = line.words[0];
    for (const Command& command : kCommands) {
        if (command.name != op) continue;
        Values v;
        return readArgs(line, command.args, &v) && (this->*command.run)(line, v);
    }
    return fail(line, "unknown command \"" + op + "\"");
}

bool Painter::seed(const Line&, const Values& v) {
    // A negative seed wraps to a large u32. Setting the state restarts the sequence for spots and
    // stars, while seed_ is kept for noise.
    seed_ = static_cast<u32>(v.i[0]);
    random_.state = seed_;
    return true;
}

bool Painter::output(const Line& line, const Values&) {
    if (line.words.size() != 2 || (line.words[1] != "palette" && line.words[1] != "coverage"))
        return fail(line, "output palette|coverage");
    // Takes effect in quantise, after the whole frame is drawn, so the last such command in a
    // frame decides for all of it. The same holds for dither.
    coverage_ = line.words[1] == "coverage";
    return true;
}

bool Painter::dither(const Line& line, const Values&) {
    if (line.words.size() != 2 || (line.words[1] != "on" && line.words[1] != "off"))
        return fail(line, "dither on|off");
    dither_ = line.words[1] == "on";
    return true;
}

bool Painter::font(const Line& line, const Values&) {
    if (line.words.size() != 2) return fail(line, "font FILE");
    const std::string& name = line.words[1];
    // A relative name is looked up below the options' base directory; one that starts with a slash
    // is used as it is.
    const std::string path = options_.baseDirectory.empty() || name[0] == '/'
                                 ? name
                                 : options_.baseDirectory + "/" + name;
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string error;
    // The iterators read the buffer directly and leave the stream's flags alone, so this catches a
    // file that did not open. An empty one is caught by the next test.
    if (!in.good() && !in.eof()) return fail(line, "cannot read " + path);
    if (text.empty()) return fail(line, "cannot read " + path);
    if (!strokefont::parse(text, &font_, &error)) return fail(line, path + ": " + error);
    hasFont_ = true;
    return true;
}

// Overwrites instead of blending, so "clear none" makes pixels transparent again. With a clip set,
// pixels outside it are kept.
bool Painter::clear(const Line&, const Values& v) {
    for (int y = 0; y < canvas_.height; ++y)
        for (int x = 0; x < canvas_.width; ++x)
            if (canvas_.inside(x, y)) canvas_.at(x, y) = v.c[0];
    return true;
}

bool Painter::clip(const Line& line, const Values&) {
    const std::string kind = line.words.size() > 1 ? line.words[1] : "";
    // Filled here and copied to the canvas once complete, so a failed read leaves the old clip. A
    // new clip replaces the old one and is not cut down to the part they share.
    Clip clip;
    if (kind == "none" && line.words.size() == 2) {
        canvas_.clip = clip;
        return true;
    }
    if (kind == "rect" && line.words.size() == 6) {
        clip.kind = Clip::Rect;
        if (!number(line, 2, &clip.a) || !number(line, 3, &clip.b) || !number(line, 4, &clip.c) ||
            !number(line, 5, &clip.d))
            return false;
    } else if (kind == "disc" && line.words.size() == 5) {
        clip.kind = Clip::Disc;
        if (!number(line, 2, &clip.a) || !number(line, 3, &clip.b) || !number(line, 4, &clip.c))
            return false;
    } else {
        return fail(line, "clip none, clip rect X Y W H or clip disc CX CY R");
    }
    canvas_.clip = clip;
    return true;
}

// outline keeps the outermost ring, one pixel wide. A width or height of zero or less draws
// nothing.
void Painter::fillRect(const Values& v, bool outline) {
    const int x = v.i[0], y = v.i[1], w = v.i[2], h = v.i[3];
    const Colour& c = v.c[0];
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            if (outline && j != 0 && j != h - 1 && i != 0 && i != w - 1) continue;
            if (!canvas_.inside(x + i, y + j)) continue;
            // A fully transparent colour is written directly, so rect and box can cut holes; blend
            // would leave the pixel as it was.
            if (c.a >= 1.0f || c.a <= 0.0f)
                canvas_.at(x + i, y + j) = c;
            else
                canvas_.blend(x + i, y + j, c, 1.0f);
        }
}

bool Painter::rect(const Line&, const Values& v) {
    fillRect(v, false);
    return true;
}

bool Painter::box(const Line&, const Values& v) {
    fillRect(v, true);
    return true;
}

bool Painter::bevel(const Line&, const Values& v) {
    const int x = v.i[0], y = v.i[1], w = v.i[2], h = v.i[3], width = v.i[4];
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            // Distance to the nearest side, 0 on the outermost ring; pixels deeper than the bevel
            // are left alone. In a 10 by 10 bevel of width 2 the corner (0, 9) is still light and
            // its neighbour (1, 9) dark.
            const int edge = std::min({i, j, w - 1 - i, h - 1 - j});
            if (edge >= width) continue;
            // Top and left edges light, bottom and right dark; the
            // corners split on the diagonal.
            const bool light = (i < width && i <= h - 1 - j) || (j < width && j <= w - 1 - i);
            canvas_.blend(x + i, y + j, light ? v.c[0] : v.c[1], 1.0f);
        }
    return true;
}

bool Painter::gradient(const Line& line, const Values& v) {
    const int x = v.i[0], y = v.i[1], w = v.i[2], h = v.i[3];
    if (line.words.size() < 6) return fail(line, "missing direction");
    const std::string& dir = line.words[5];
    Colour c, c2;
    if (!colour(line, 6, &c) || !colour(line, 7, &c2)) return false;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            float f;
            // Dividing by one less than the size puts the exact end colours on the first and last
            // pixels: 0, 0.25, 0.5, 0.75, 1 over five columns. A single column or row would divide
            // by zero and gets the first colour.
            if (dir == "h")
                f = w > 1 ? static_cast<float>(i) / (w - 1) : 0.0f;
            else if (dir == "v")
                f = h > 1 ? static_cast<float>(j) / (h - 1) : 0.0f;
            else if (dir == "r") {
                // Offsets are scaled by width and height, so the rings are ellipses in an oblong
                // box. f reaches 1 at the middle of each side and is held there in the corners.
                const float dx = (i + 0.5f) / w - 0.5f, dy = (j + 0.5f) / h - 0.5f;
                f = std::min(1.0f, std::sqrt(dx * dx + dy * dy) * 2.0f);
            } else
                return fail(line, "direction is h, v or r");
            const Colour m{c.r + (c2.r - c.r) * f, c.g + (c2.g - c.g) * f, c.b + (c2.b - c.b) * f,
                           c.a + (c2.a - c.a) * f};
            canvas_.blend(x + i, y + j, m, 1.0f);
        }
    return true;
}

// A disc or a glow, with its last number (the edge's softness, the glow's
// power) after the colour or `fallback`.
bool Painter::roundWithExtra(const Line& line, const Values& v, Round kind, float fallback) {
    float extra = fallback;
    if (line.words.size() > 5 && !number(line, 5, &extra)) return false;
    drawRound(kind, v.n[0], v.n[1], v.n[2], extra, v.c[0]);
    return true;
}

bool Painter::disc(const Line& line, const Values& v) {
    return roundWithExtra(line, v, Round::Disc, 1.0f);
}

bool Painter::ring(const Line&, const Values& v) {
    drawRound(Round::Ring, v.n[0], v.n[1], v.n[2], v.n[3], v.c[0]);
    return true;
}

bool Painter::glow(const Line& line, const Values& v) {
    return roundWithExtra(line, v, Round::Glow, 2.0f);
}

// A disc with an edge `extra` pixels soft, a ring `extra` wide, or a glow
// of power `extra`.
void Painter::drawRound(Round kind, float cx, float cy, float r, float extra, const Colour& c) {
    if (r <= 0) return;
    const int x0 = pixel(std::floor(cx - r - extra)), x1 = pixel(std::ceil(cx + r + extra));
    const int y0 = pixel(std::floor(cy - r - extra)), y1 = pixel(std::ceil(cy + r + extra));
    for (int y = std::max(0, y0); y <= std::min(canvas_.height - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(canvas_.width - 1, x1); ++x) {
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            if (kind == Round::Disc) {
                // Coverage is one half at r and fades over `extra` pixels: with r 10 and softness
                // 4 it is 1 up to distance 8 and 0 from 12. The floor of 0.01 keeps the divisor
                // above zero.
                const float soft = std::max(extra, 0.01f);
                canvas_.blend(x, y, c, std::clamp((r - d) / soft + 0.5f, 0.0f, 1.0f));
            } else if (kind == Round::Ring) {
                // Half the width lies on each side of r. Radius 20 and width 4 give full coverage
                // up to 1.5 pixels from the circle, half at 2 and none from 2.5.
                canvas_.blend(x, y, c,
                              std::clamp(extra * 0.5f + 0.5f - std::fabs(d - r), 0.0f, 1.0f));
            } else if (d < r && canvas_.inside(x, y)) {
                // Falls from full at the centre to nothing at r: with power 2, a quarter is left
                // halfway out. The light is added below, so overlapping glows brighten up to 255.
                const float f = std::pow(1.0f - d / r, extra) * c.a;
                Colour& p = canvas_.at(x, y);
                // Light added to nothing starts from black; too faint
                // a light leaves the pixel transparent.
                if (p.a <= 0.0f) {
                    if (std::max({c.r, c.g, c.b}) * f < 8.0f) continue;
                    p = Colour{0, 0, 0, 1};
                }
                p.r = std::min(255.0f, p.r + c.r * f);
                p.g = std::min(255.0f, p.g + c.g * f);
                p.b = std::min(255.0f, p.b + c.b * f);
            }
        }
}

bool Painter::strokeLine(const Line&, const Values& v) {
    const float ax = v.n[0], ay = v.n[1], bx = v.n[2], by = v.n[3], w = v.n[4];
    const int x0 = pixel(std::floor(std::min(ax, bx) - w)),
              x1 = pixel(std::ceil(std::max(ax, bx) + w));
    const int y0 = pixel(std::floor(std::min(ay, by) - w)),
              y1 = pixel(std::ceil(std::max(ay, by) + w));
    // Coverage is full up to half the width less half a pixel, then fades over one pixel: width 3
    // gives 1 at distance 1, 0.5 at 1.5 and 0 at 2. Measuring to the segment makes the ends round.
    for (int y = std::max(0, y0); y <= std::min(canvas_.height - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(canvas_.width - 1, x1); ++x)
            canvas_.blend(
                x, y, v.c[0],
                std::clamp(w * 0.5f + 0.5f - segmentDistance(x + 0.5f, y + 0.5f, ax, ay, bx, by),
                           0.0f, 1.0f));
    return true;
}

bool Painter::poly(const Line& line, const Values& v) {
    if (line.words.size() < 8 || line.words.size() % 2 != 0)
        return fail(line, "poly COLOUR X Y X Y X Y ...");
    std::vector<float> xs, ys;
    for (size_t i = 2; i + 1 < line.words.size(); i += 2) {
        float x, y;
        if (!number(line, i, &x) || !number(line, i + 1, &y)) return false;
        xs.push_back(x);
        ys.push_back(y);
    }
    const float left = *std::min_element(xs.begin(), xs.end()),
                right = *std::max_element(xs.begin(), xs.end());
    const float top = *std::min_element(ys.begin(), ys.end()),
                bottom = *std::max_element(ys.begin(), ys.end());
    // Coverage from 4 x 4 samples a pixel, inside by the even-odd rule.
    for (int y = std::max(0, pixel(top)); y <= std::min(canvas_.height - 1, pixel(bottom)); ++y)
        for (int x = std::max(0, pixel(left)); x <= std::min(canvas_.width - 1, pixel(right));
             ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const float px = x + (sx + 0.5f) / 4, py = y + (sy + 0.5f) / 4;
                    bool in = false;
                    // j trails i by one and starts at the last point, which closes the outline.
                    // Each edge crossed to the right of the sample flips `in`. An edge counts when
                    // its ends lie on different sides of py, so the division by ys[j] - ys[i] is
                    // not by zero.
                    for (size_t i = 0, j = xs.size() - 1; i < xs.size(); j = i++)
                        if ((ys[i] > py) != (ys[j] > py) &&
                            px < xs[i] + (py - ys[i]) * (xs[j] - xs[i]) / (ys[j] - ys[i]))
                            in = !in;
                    hits += in;
                }
            canvas_.blend(x, y, v.c[0], hits / 16.0f);
        }
    return true;
}

bool Painter::spots(const Line& line, const Values& v) {
    const int count = v.i[0];
    const float rmin = v.n[0], rmax = v.n[1];
    if (count < 0 || count > 100000) return fail(line, "spot count out of range");
    if (std::fabs(rmin) > kMaxSide || std::fabs(rmax) > kMaxSide)
        return fail(line, "spot radius out of range");
    for (int k = 0; k < count; ++k) {
        // Three numbers per spot in a fixed order; taking them in another order would change the
        // pictures that existing seeds give.
        const float cx = random_.unit() * canvas_.width, cy = random_.unit() * canvas_.height;
        const float r = rmin + (rmax - rmin) * random_.unit();
        // Columns run past the sides and are wrapped for writing, while d uses the unwrapped x: on
        // a canvas 64 wide, column 66 lands on 2. Rows above and below are skipped, not wrapped.
        for (int y = pixel(cy - r - 1); y <= pixel(cy + r + 1); ++y)
            for (int x = pixel(cx - r - 1); x <= pixel(cx + r + 1); ++x) {
                // Spots wrap round the sides, as textures do.
                const int wx = ((x % canvas_.width) + canvas_.width) % canvas_.width;
                if (y < 0 || y >= canvas_.height) continue;
                // Coverage falls in a straight line from the centre; with an opaque colour the
                // factor 1.5, cut at 1 in blend, leaves the inner third solid. The floor of 0.5
                // keeps the divisor positive.
                const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
                canvas_.blend(wx, y, v.c[0],
                              std::clamp(1.0f - d / std::max(r, 0.5f), 0.0f, 1.0f) * 1.5f);
            }
    }
    return true;
}

bool Painter::stars(const Line& line, const Values& v) {
    const int count = v.i[0];
    const Colour& c = v.c[0];
    if (count < 0 || count > 1000000) return fail(line, "star count out of range");
    for (int k = 0; k < count; ++k) {
        // run has made sure that the sides are at least 1, so the remainder is defined. A star's
        // three numbers are drawn even when the clip hides it, so a clip does not move the others.
        const int x = static_cast<int>(random_.next() % static_cast<u32>(canvas_.width));
        const int y = static_cast<int>(random_.next() % static_cast<u32>(canvas_.height));
        const float level = 0.25f + 0.75f * random_.unit();
        Colour s{c.r * level, c.g * level, c.b * level, c.a};
        canvas_.blend(x, y, s, 1.0f);
    }
    return true;
}

bool Painter::shade(const Line& line, const Values& v) {
    const float cx = v.n[0], cy = v.n[1], r = v.n[2], lx = v.n[3], ly = v.n[4], lz = v.n[5],
                ambient = v.n[6];
    const float ll = std::sqrt(lx * lx + ly * ly + lz * lz);
    if (ll <= 0 || r <= 0) return fail(line, "shade needs a light direction and a radius");
    for (int y = 0; y < canvas_.height; ++y)
        for (int x = 0; x < canvas_.width; ++x) {
            const float dx = (x + 0.5f - cx) / r, dy = (y + 0.5f - cy) / r;
            const float d2 = dx * dx + dy * dy;
            if (d2 >= 1.0f || !canvas_.inside(x, y)) continue;
            Colour& p = canvas_.at(x, y);
            // Treats the disc as a sphere seen from the front: nz is the height of its surface at
            // this pixel and completes the unit normal with dx and dy.
            const float nz = std::sqrt(1.0f - d2);
            // Cosine of the angle between normal and light, or 0 when the surface faces away. The
            // vector points towards the light, with y down and z towards the viewer, so 0 0 1
            // leaves the centre unchanged.
            const float light = std::max(0.0f, (dx * lx + dy * ly + nz * lz) / ll);
            // ambient is the light that unlit pixels still get: 0.2 with a cosine of 0.5 gives a
            // factor of 0.6.
            const float f = std::min(1.0f, ambient + (1.0f - ambient) * light);
            p.r *= f;
            p.g *= f;
            p.b *= f;
        }
    return true;
}

u8 Painter::nearest(int r, int g, int b) {
    const u32 key = (static_cast<u32>(r) << 16) | (static_cast<u32>(g) << 8) | static_cast<u32>(b);
    if (auto it = nearestCache_.find(key); it != nearestCache_.end()) return it->second;
    int best = -1;
    long bestDistance = 0;
    // Entry 0 is skipped because quantise uses it for transparent pixels. It is also the answer
    // when the other entries are all excluded.
    for (int i = 1; i < 256; ++i) {
        if (options_.exclude[i]) continue;
        const long dr = r - options_.palette[i * 3], dg = g - options_.palette[i * 3 + 1],
                   db = b - options_.palette[i * 3 + 2];
        // Squared distance weighted by channel: being off by 10 costs 300 in red, 400 in green and
        // 200 in blue. On a tie the lower index wins.
        const long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
        if (best < 0 || d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    const u8 index = static_cast<u8>(best < 0 ? 0 : best);
    nearestCache_[key] = index;
    return index;
}

Picture Painter::quantise() {
    static constexpr int kBayer[4][4] = {
        {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    Picture out;
    out.width = canvas_.width;
    out.height = canvas_.height;
    out.pixels.resize(canvas_.pixels.size());
    for (int y = 0; y < canvas_.height; ++y)
        for (int x = 0; x < canvas_.width; ++x) {
            const Colour& p = canvas_.at(x, y);
            u8& index = out.pixels[static_cast<size_t>(y) * canvas_.width + x];
            // The result holds one index per pixel and no alpha, so transparency is cut at one
            // half.
            if (p.a < 0.5f) {
                index = 0;
                continue;
            }
            if (coverage_) {
                // A coverage level from the brightest channel: 1-7 fade in
                // the sprite's colour, 8 is the colour, up to 15 white.
                const float bright = std::max({p.r, p.g, p.b}) / 255.0f;
                // A brightest channel of 128 gives 7.53 and so level 8. Neither the palette nor
                // the dither is used here.
                index = static_cast<u8>(std::clamp(std::lround(bright * 15.0f), 0L, 15L));
                continue;
            }
            // Runs from -5.625 to +5.625 by the pixel's place in a 4 by 4 tile and is the same for
            // the three channels: grey 100 is looked up as 94 to 106.
            const float offset =
                dither_ ? (kBayer[y & 3][x & 3] + 0.5f) / 16.0f * kDitherStep - kDitherStep / 2
                        : 0.0f;
            auto level = [&](float v) {
                return static_cast<int>(std::clamp(std::lround(v + offset), 0L, 255L));
            };
            index = nearest(level(p.r), level(p.g), level(p.b));
        }
    return out;
}

bool Painter::run(const std::vector<Line>& lines, std::vector<Picture>* frames) {
    int count = 1;
    size_t first = 0;
    if (lines.empty() || lines[0].words[0] != "size" || lines[0].words.size() != 3) {
        *error_ = "the description must begin with \"size W H\"";
        return false;
    }
    // t_ is still 0 here, so a range in the size or frames line counts as its start.
    int w, h;
    if (!integer(lines[0], 1, &w) || !integer(lines[0], 2, &h)) return false;
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) return fail(lines[0], "size out of range");
    first = 1;
    // Recognised on the second line only; further down, frames reaches execute and is an unknown
    // command.
    if (lines.size() > 1 && lines[1].words[0] == "frames") {
        if (!integer(lines[1], 1, &count)) return false;
        if (count < 1 || count > kMaxFrames) return fail(lines[1], "frame count out of range");
        first = 2;
    }
    for (int f = 0; f < count; ++f) {
        // Five frames get 0, 0.25, 0.5, 0.75 and 1. A single frame stays at 0, which also avoids
        // dividing by zero.
        t_ = count > 1 ? static_cast<float>(f) / (count - 1) : 0.0f;
        canvas_.width = w;
        canvas_.height = h;
        // Each frame starts blank and from the same seed, so stars with the same arguments fall in
        // the same places unless the description changes the seed. The font and the colour cache
        // are not reset.
        canvas_.pixels.assign(static_cast<size_t>(w) * h, Colour{});
        canvas_.clip = Clip{};
        seed_ = 1;
        random_.state = seed_;
        dither_ = true;
        coverage_ = false;
        for (size_t i = first; i < lines.size(); ++i)
            if (!execute(lines[i])) return false;
        frames->push_back(quantise());
    }
    return true;
}

bool split(std::string_view text, std::vector<Line>* lines, std::string* error) {
    toolio::LineReader reader(text, toolio::Comments::HashLine);
    while (reader.next()) {
        Line line{reader.number(), {}};
        if (!toolio::splitQuotedWords(reader.line(), false, &line.words))
            return reader.fail(error, "unterminated text");
        lines->push_back(std::move(line));
    }
    return true;
}

}  // namespace

// When a command fails in a later frame, the frames finished before it stay in the vector, so its
// contents count only if this returns true.
bool paint(std::string_view description, const Options& options, std::vector<Picture>* frames,
           std::string* error) {
    frames->clear();
    std::vector<Line> lines;
    if (!split(description, &lines, error)) return false;
    Painter painter(options, error);
    return painter.run(lines, frames);
}

}  // namespace paint
