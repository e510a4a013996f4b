/*
 * Turns what a ship's sensors can tell about another ship or a celestial body into lines of text,
 * and draws them in a fixed area of the current window. The target's squared distance, scaled by
 * sensor efficiency, becomes a band, and a high band stops the readout early. Building and drawing
 * are separate steps: a Builder fills a ScanReadout with text, rows and colours, then
 * scanDrawReadout paints it. Several string numbers come from tables in g_scan, so scanInitStrings
 * must run before readouts are built. g_scan also holds the heading and body-line buffers, which
 * later calls overwrite.
 */
#include "station/scan.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine3d/object.h"
#include "host/files.h"
#include "krx/core/debug.h"
#include "krx/core/textfield.h"
#include "krx/files/strings.h"
#include "krx/gfx/text.h"
#include "shell/misc.h"
#include "ship/bridge/readout.h"
#include "ship/core/resource.h"
#include "ship/core/ship.h"
#include "ship/effects/shield.h"
#include "space/world/objmgr.h"
#include "space/world/starsys.h"
#include "toolkit/window.h"
#include "toolkit/wintext.h"

namespace {

// Compared with squared distances: the raw one in distanceLine, but one already divided by the
// squared sensor efficiency in scanGetTargetName.
constexpr float kFarLimit = 1e10f;  // 100000 units, squared

constexpr float kDegrees = 57.29578f;
constexpr float kFourThirdsPi = 4.1887903f;
// Multiplied by the cube of a ship's radius, so a radius of 100 reads as a mass of 75166.
constexpr float kShipMassFactor = 0.07516651f;
constexpr float kAsteroidDensity = 30.0f;

// Space-object types.
constexpr int kTypePlanet = 1;
constexpr int kTypeAsteroid = 2;
constexpr int kTypeMoon = 3;
constexpr int kTypeSun = 4;

// String numbers of the readouts.
enum Text : int {
    kNoSensors = 69,
    kSensorsOff = 70,
    kTooFar = 71,
    kUnknownKind = 72,
    kDistance = 73,
    kSpeed = 74,
    kHeading = 75,
    kMass = 76,
    kSize = 77,
    kLowField = 78,
    kNotEnabled = 79,
    kRepairPending = 83,
    kHullNotEnabled = 89,
    kHullEfficiency = 90,
    kLine3 = 91,
    kLine4 = 92,
    kLine5 = 94,
    kSunLine4 = 95,
    kSunLine5 = 96,
    kHighField = 97,
    kMiddleField = 98,
    kNoReading = 99,
    kBandWarning4 = 100,
    kBandWarning6 = 101,
    kBandWarning7 = 102,
    kFarWarning1 = 107,
    kFarWarning2 = 108,
    kBlindWarning1 = 109,
    kBlindWarning2 = 110,
    kAsteroidGroup = 119,
    kAsteroidLine4 = 134,
    kNone = 144,
};

// The description tables: string numbers.
constexpr int kSunLuminosity[7] = {111, 112, 113, 114, 115, 116, 117};
// Indexed by the group that scanBodyLines derives from the size field, 0-7.
constexpr int kBodyGroup[8] = {118, 118, 119, 120, 121, 122, 123, 124};
// This table and the three after it are indexed by the body's variant minus 8, which gives 0-17.
// Sizes up to 10 use the first-group tables, larger ones the second-group tables.
constexpr int kSecondGroupLine4[18] = {125, 125, 126, 126, 128, 126, 126, 126, 126,
                                       127, 128, 126, 126, 128, 126, 126, 126, 126};
constexpr int kSecondGroupLine5[18] = {129, 130, 130, 130, 131, 130, 130, 130, 130,
                                       132, 130, 130, 130, 133, 130, 130, 130, 130};
constexpr int kFirstGroupLine4[18] = {135, 134, 137, 134, 134, 135, 136, 135, 138,
                                      134, 134, 135, 134, 134, 135, 135, 134, 135};
constexpr int kFirstGroupLine5[18] = {139, 142, 140, 144, 142, 141, 142, 141, 144,
                                      141, 141, 141, 144, 142, 139, 141, 144, 141};
// In the three field tables entry 0 doubles as the answer for a value past the end (see entryOr0).
constexpr int kLowFieldText[5] = {144, 145, 146, 147, 148};
constexpr int kHighFieldText[5] = {144, 149, 150, 151, 152};
constexpr int kMiddleFieldText[9] = {144, 153, 154, 155, 156, 157, 158, 159, 160};

// Spectral index 0-7 (7 has no letter of its own: string 144).
constexpr const char* kSpectralLetters[7] = {"O", "B", "A", "K", "M", "F", "G"};
constexpr int kSunTemperature[8] = {40000, 20000, 12000, 4500, 3500, 7000, 5500, 30000};

// Readout area of the current window.
constexpr int kAreaX = 514;
constexpr int kAreaY = 219;
constexpr int kAreaWidth = 110;
constexpr int kAreaHeight = 112;
constexpr int kFirstLineY = 231;
constexpr int kLineHeight = 10;
constexpr int kReadoutFont = 8;

// Working copies of the constant tables above. They are zero until scanInitStrings fills them, so
// an earlier lookup would ask for string 0.
struct ScanTables {
    int sunLuminosity[7];
    int bodyGroup[8];
    int secondGroupLine4[18], secondGroupLine5[18];
    int firstGroupLine4[18], firstGroupLine5[18];
    int lowField[5], highField[5], middleField[9];
};

// The module's whole mutable state. Text handed out by scanHeadingText and scanBodyLines points in
// here, so a caller that needs it beyond the next such call must copy it.
struct ScanModule {
    ScanTables tables{};
    char heading[kScanLineSize] = {};
    char bodyLines[kScanBodyLines][kScanLineSize] = {};
    const char* bodyLinePointers[kScanBodyLines] = {};
};
ScanModule g_scan;

// Both arrays share the one N, so a table whose length differs from its constant fails to compile
// instead of being copied short.
template <size_t N>
void fill(int (&to)[N], const int (&from)[N]) {
    std::memcpy(to, from, sizeof to);
}

// Values are printed truncated toward zero; the widest (a supergiant's
// mass) pass 32 bits, so they are truncated to 64 bits.
long long whole(double value) {
    if (!(value == value)) return 0;  // NaN
    // Converting a double outside the range of the integer type is undefined, so values are
    // clamped just inside the 64-bit limit of about 9.22e18. This also catches infinities.
    if (value >= 9.2e18) return 9200000000000000000LL;
    if (value <= -9.2e18) return -9200000000000000000LL;
    return static_cast<long long>(value);
}

// A fixed-size line filled with truncation.
__attribute__((format(printf, 2, 3))) void format(char (&line)[kScanLineSize], const char* pattern,
                                                  ...) {
    va_list args;
    va_start(args, pattern);
    // The parameter is a reference to an array, so sizeof gives the full kScanLineSize; with a
    // plain pointer it would give the size of the pointer.
    std::vsnprintf(line, sizeof line, pattern, args);
    va_end(args);
}

float efficiencyOfSensors(const ShipRecord* ship) { return shipResourceEfficiency(ship->sensors); }

// ---- building a readout ------------------------------------------------------

struct Builder {
    ScanReadout* out;
    int row = 0;

    // Returns null when the readout is full, and the row advances only with a line really added.
    // The slot is cleared first, so colour and reset flags start off.
    ScanReadoutLine* add(int justification = kJustifyLeft) {
        if (out->count >= kScanReadoutLines) return nullptr;
        ScanReadoutLine& line = out->lines[out->count++];
        line = ScanReadoutLine{};
        line.row = row++;
        line.justification = justification;
        return &line;
    }
    // Does not apply a pending colour: that waits for the next printColoured.
    __attribute__((format(printf, 2, 3))) void print(const char* pattern, ...) {
        ScanReadoutLine* line = add();
        if (!line) return;
        va_list args;
        va_start(args, pattern);
        std::vsnprintf(line->text, sizeof line->text, pattern, args);
        va_end(args);
    }
    // The next line in this colour (it stays the text colour).
    void colour(float red, float green, float blue) {
        pendingColour = true;
        r = red;
        g = green;
        b = blue;
    }
    // Patterns without a number simply ignore the value, as printf permits surplus arguments. This
    // lets plain text and percentages share one function.
    void printColoured(const char* pattern, const char* a, long long value = 0) {
        ScanReadoutLine* line = add();
        if (!line) return;
        std::snprintf(line->text, sizeof line->text, pattern, a, value);
        applyColour(line);
    }
    // Two red warnings centred on the next two lines; the style is reset.
    void redPair(int first, int second) {
        for (int n : {first, second}) {
            ScanReadoutLine* line = add(kJustifyCentre);
            if (!line) return;
            copyTextField(line->text, gameText(n));
            line->setColour = true;
            line->red = 1.0f;
            line->green = line->blue = 0.0f;
        }
        // The reset sits on the last line so that the red holds for both warnings but does not
        // leak into what is printed afterwards.
        out->lines[out->count - 1].resetStyle = true;
    }
    // Uses the pending colour up, so it is set on one line only. Later lines of the same system
    // carry no colour of their own and are drawn in whatever colour is current.
    void applyColour(ScanReadoutLine* line) {
        if (!pendingColour) return;
        line->setColour = true;
        line->red = r;
        line->green = g;
        line->blue = b;
        pendingColour = false;
    }

    bool pendingColour = false;
    float r = 0, g = 0, b = 0;
};

// Compares the squares, so the switch comes at exactly 100000 units. Below it the distance is
// printed in full, above it in thousands: 250000 reads as 250k.
void distanceLine(Builder& build, float distanceSquared) {
    const float distance = std::sqrt(distanceSquared);
    if (distanceSquared < kFarLimit)
        build.print("%s: %lld", gameText(kDistance), whole(distance));
    else
        build.print("%s: %lldk", gameText(kDistance), whole(distance * 0.001f));
}

// The colour of a system by its state: red not enabled, blue off, then by
// the health value: red below 0.5, yellow below 0.75, else green.
void stateColour(Builder& build, const ShipResource* r, float value) {
    if (!(r->flags & kResEnabled))
        build.colour(1.0f, 0.0f, 0.0f);
    else if (!(r->flags & kResOn))
        build.colour(0.0f, 0.0f, 1.0f);
    else if (value < 0.5f)
        build.colour(1.0f, 0.0f, 0.0f);
    else if (value < 0.75f)
        build.colour(1.0f, 1.0f, 0.355f);
    else
        build.colour(0.0f, 1.0f, 0.0f);
}

// The efficiency is a fraction, printed as a truncated percentage: 0.5 gives 50%.
void efficiencyLine(Builder& build, int label, float efficiency) {
    build.printColoured(" %s: %lld%%", gameText(label), whole(efficiency * 100.0f));
}

void textLine(Builder& build, int number) { build.printColoured(" %s", gameText(number)); }

// The system's resource name, matched without regard to case, and the string numbers for its off
// line, on line and efficiency label.
struct Formatter {
    const char* name;
    int off, on, efficiency;
};
constexpr Formatter kFormatters[] = {
    {"Zeltors", 80, 81, 82},       {"Photons", 80, 81, 82},        {"Disruptors", 80, 81, 82},
    {"Warp", 420, 419, 82},        {"Life Support", 420, 419, 82}, {"Comm", 420, 419, 82},
    {"Sensors", 420, 419, 82},     {"Cloak", 420, 419, 82},        {"Tractor Beam", 420, 419, 82},
    {"Transporter", 420, 419, 82}, {"Shields", 86, 87, 88},
};
// Kept out of the table because impulseForm supplies its own efficiency value and prints the name
// line itself.
constexpr Formatter kImpulse = {"Impulse", 420, 419, 82};

// Not enabled, off or on with the efficiency, then the repair.
void commonForm(Builder& build, const ShipResource* r, const Formatter& f, float efficiency) {
    if (!(r->flags & kResEnabled)) {
        textLine(build, kNotEnabled);
        return;
    }
    if (!(r->flags & kResOn)) {
        textLine(build, f.off);
    } else {
        textLine(build, f.on);
        efficiencyLine(build, f.efficiency, efficiency);
    }
    // Reached whether the system is on or off, but not when it is not enabled, which returned
    // above.
    if (r->flags & kResRepairQueued) textLine(build, kRepairPending);
}

void impulseForm(Builder& build, const ShipResource* r) {
    // At level 0 the engines read as 100% whatever their health; at other levels the health
    // counts. The same value drives both colour and percentage, and this colour replaces the
    // pending one set by scanShipReadout.
    const float value = r->level == 0 ? 1.0f : r->health;
    stateColour(build, r, value);
    build.printColoured("%s:", systemDisplayName(r->name));
    commonForm(build, r, kImpulse, value);
}

void hullForm(Builder& build, const ShipResource* r) {
    if (!(r->flags & kResEnabled)) {
        textLine(build, kHullNotEnabled);
        return;
    }
    // The hull holds as well as the sub-resources the ship dies without.
    float sum = 0.0f;
    // The result is the plain average of the sub-resources flagged as death conditions: two at 1.0
    // and 0.5 give 75%. Without such a sub-resource the hull's own efficiency is used, which also
    // avoids a division by zero.
    int conditions = 0;
    for (int i = 0; i < r->subCount; ++i) {
        const ShipResource* sub = r->subResources[i];
        if (sub && (sub->flags & kResDeathCondition)) {
            sum += shipResourceEfficiency(sub);
            ++conditions;
        }
    }
    const float efficiency =
        conditions > 0 ? sum / static_cast<float>(conditions) : shipResourceEfficiency(r);
    efficiencyLine(build, kHullEfficiency, efficiency);
    if (r->flags & kResRepairQueued) textLine(build, kRepairPending);
}

// Form for systems with no table entry: it has no on or off line, so a system switched off shows
// just its efficiency.
void otherForm(Builder& build, const ShipResource* r) {
    if (!(r->flags & kResEnabled)) {
        textLine(build, kNotEnabled);
        return;
    }
    efficiencyLine(build, 88, shipResourceEfficiency(r));
    if (r->flags & kResRepairQueued) textLine(build, kRepairPending);
}

// Impulse and Hull are tested first because they have forms of their own; the remaining names go
// through the table, and anything unlisted falls to otherForm.
void systemLines(Builder& build, const ShipResource* r) {
    if (host::equalNoCase(r->name, kImpulse.name)) return impulseForm(build, r);
    if (host::equalNoCase(r->name, "Hull")) return hullForm(build, r);
    for (const Formatter& f : kFormatters)
        if (host::equalNoCase(r->name, f.name))
            return commonForm(build, r, f, shipResourceEfficiency(r));
    otherForm(build, r);
}

// Bits 0-7 are the variant, 8-11 the size, and the bits from 16 up hold the three packed fields.
// Example: 0x02310C0A has variant 10, size 12, low field 1, middle field 3 and high field 2.
// Without data the word is 0.
u32 bodyWord(const SpaceObject* object) {
    const void* data = objmgrGetPlanetData(object);
    // The body data records of a star system start with the body kind.
    return data ? *static_cast<const u32*>(data) : 0;
}

template <size_t N>
int entryOr0(const int (&table)[N], u32 index) {
    return table[index < N ? index : 0];
}

}  // namespace

// ---- bands and names ---------------------------------------------------------

int scanBodyType(const SpaceObject* object) {
    if (!object || !objmgrGetPlanetData(object)) return -1;
    u32 type = 0;
    spaceUnpackKind(bodyWord(object), nullptr, nullptr, &type);
    return static_cast<int>(type);
}

// Bands 10 and 11 are set here rather than by range: 11 for sensors absent or not enabled, 10 for
// sensors off or without efficiency. Both exceed the blind limits of the two readouts.
int scanSensorBand(const ShipRecord* ship, float distanceSquared) {
    const ShipResource* sensors = ship ? ship->sensors : nullptr;
    if (!sensors || !(sensors->flags & kResEnabled)) return 11;
    const float e = efficiencyOfSensors(ship);
    // Written as a negated comparison so that a NaN efficiency also counts as none. It guards the
    // division below as well.
    if (!(sensors->flags & kResOn) || !(e > 0.0f)) return 10;
    // Weak sensors make targets seem farther away. The distance is squared, so the efficiency must
    // be too: at 0.5 a target at 10000 units is rated as if at 20000.
    return scanRangeBand(distanceSquared / (e * e));
}

// The kind decides what the target pointer is cast to, so it must match the real object. Planets,
// moons, suns and asteroids share one branch, so any of those four kinds works for a celestial
// body.
const char* scanGetTargetName(const ShipRecord* ship, const void* target, int kind,
                              float distanceSquared) {
    if (!ship || !target) return "";
    const ShipResource* sensors = ship->sensors;
    if (!sensors || !(sensors->flags & kResEnabled)) return gameText(kNoSensors);
    const float e = efficiencyOfSensors(ship);
    if (!(sensors->flags & kResOn) || !(e > 0.0f)) return gameText(kSensorsOff);
    switch (kind) {
        case kScanPlanet:
        case kScanMoon:
        case kScanSun:
        case kScanAsteroid: {
            const char* name = objmgrGetName(static_cast<const SpaceObject*>(target));
            return name ? name : "";
        }
        case kScanShip: {
            const auto* other = static_cast<const ShipRecord*>(target);
            // An identified ship keeps its name at any distance while the sensors work. Otherwise
            // its class shows within the scaled range, for example 50000 units at efficiency 0.5.
            if (other->flags & kShipIdentified) return other->name;
            if (distanceSquared / (e * e) <= kFarLimit) return other->className;
            return gameText(kTooFar);
        }
        default:
            return gameText(kUnknownKind);
    }
}

const char* scanSolarSystemClassName(int index) {
    // The valid range matches the nine entries of the middle-field table; anything else is logged
    // and answered with entry 0.
    if (index < 0 || index >= 9) {
        debug_printf("WARNING: obsolete solar system file.\n");
        index = 0;
    }
    return gameText(g_scan.tables.middleField[index]);
}

const char* scanHeadingText(const ShipRecord* ship) {
    g_scan.heading[0] = '\0';
    if (!ship || !ship->object) return g_scan.heading;
    const float* m = ship->object->orientation.m;
    // The arctangent less 90 lies between -270 and 90, so one added turn brings it into 0-360. The
    // bearing is then mirrored: m[8] = 0 and m[2] = 1 give -90, then 270, and finally 090.
    float bearing = std::atan2(m[8], m[2]) * kDegrees - 90.0f;
    if (bearing < 0.0f) bearing += 360.0f;
    // A bearing that would print as 0 is not mirrored, since 0.4 would otherwise become 359.6 and
    // 0 would become 360.
    if (whole(bearing) != 0) bearing = 360.0f - bearing;
    // A matrix that drifted may hold a sine just beyond 1.
    const float sine = m[5] > 1.0f ? 1.0f : m[5] < -1.0f ? -1.0f : m[5];
    float elevation = std::asin(sine) * kDegrees;
    // Tests the truncated value, so -0.4 prints as 0 while -30 becomes 330.
    if (whole(elevation) < 0) elevation += 360.0f;
    format(g_scan.heading, "%03lld-mark-%lld", whole(bearing), whole(elevation));
    return g_scan.heading;
}

// Splits a value into bits 0-3, bits 4-7 and everything above. Null outputs are skipped.
void scanSplitPacked(u32 value, u32* high, u32* middle, u32* low) {
    if (high) *high = value >> 8;
    if (middle) *middle = (value >> 4) & 15;
    if (low) *low = value & 15;
}

// ---- body lines -----------------------------------------------------------------

const char* const* scanBodyLines(const SpaceObject* object) {
    auto& lines = g_scan.bodyLines;
    // Every line is emptied and every pointer set before the null check, so callers can read all
    // kScanBodyLines entries even when there is no object.
    for (int i = 0; i < kScanBodyLines; ++i) {
        lines[i][0] = '\0';
        g_scan.bodyLinePointers[i] = lines[i];
    }
    if (!object) return g_scan.bodyLinePointers;
    const int type = objmgrGetType(object);
    const bool hasData = objmgrGetPlanetData(object) != nullptr;
    const u32 word = bodyWord(object);
    const u32 variant = word & 0xFF;
    const u32 size = (word >> 8) & 15;

    float diameter = 0.0f, density = 0.0f;
    if ((type == kTypePlanet || type == kTypeMoon || type == kTypeSun) && hasData) {
        diameter = spaceClassDiameter(word);
        density = spaceClassDensity(word);
    } else if (type == kTypeAsteroid) {
        // Asteroids take their size from the radius of their 3D model and use a fixed density.
        // Without a model the diameter, and with it the mass, is 0.
        const Object3D* o = objmgrGetObject3D(object);
        diameter = o ? 2.0f * o->radius : 0.0f;
        density = kAsteroidDensity;
    }
    const float half = diameter / 2.0f;
    // Volume of a sphere times density. A diameter of 2000 at density 30 gives about 1.257e11,
    // printed as 125663u. Each unit step below keeps the number under a million, except the last,
    // which is open-ended.
    const float mass = half * half * half * density * kFourThirdsPi;
    const char* massLabel = gameText(kMass);
    if (mass < 1e12f)
        format(lines[0], "%s: %lldu", massLabel, whole(mass * 1e-6f));
    else if (mass < 1e15f)
        format(lines[0], "%s: %lldKu", massLabel, whole(mass * 1e-9f));
    else if (mass < 1e18f)
        format(lines[0], "%s: %lldMu", massLabel, whole(mass * 1e-12f));
    else
        format(lines[0], "%s: %lldGu", massLabel, whole(mass * 1e-15f));
    format(lines[1], "%s: %lldk", gameText(kSize), whole(diameter));

    const ScanTables& t = g_scan.tables;
    auto pair = [](char(&line)[kScanLineSize], int label, int value) {
        format(line, "%s: %s", gameText(label), gameText(value));
    };
    auto labelOnly = [](char(&line)[kScanLineSize], int label) {
        format(line, "%s: ", gameText(label));
    };
    if (type == kTypeAsteroid) {
        pair(lines[2], kLine3, kAsteroidGroup);
        pair(lines[3], kLine4, kAsteroidLine4);
        pair(lines[4], kLine5, kNone);
    } else if (type == kTypeSun) {
        if (size < 7)
            pair(lines[2], kLine3, t.sunLuminosity[size]);
        else
            labelOnly(lines[2], kLine3);
        // Variants 0-6 have a letter and a temperature. Variant 7 has a temperature but takes the
        // string for none, and higher ones get bare labels.
        if (variant < 7) {
            format(lines[3], "%s: %s", gameText(kSunLine4), kSpectralLetters[variant]);
            format(lines[4], "%s: %dK", gameText(kSunLine5), kSunTemperature[variant]);
        } else if (variant == 7) {
            pair(lines[3], kSunLine4, kNone);
            format(lines[4], "%s: %dK", gameText(kSunLine5), kSunTemperature[7]);
        } else {
            labelOnly(lines[3], kSunLine4);
            labelOnly(lines[4], kSunLine5);
        }
    } else if (type == kTypePlanet || type == kTypeMoon) {
        const int c = static_cast<int>(variant) - 8;
        // These limits keep the table lookups below in bounds: 18 variants, and sizes that map to
        // groups 0-7. Anything outside gets bare labels.
        if (c >= 0 && c < 18 && size >= 7 && size <= 14) {
            // Planets count size 7 as their first group, moons start there.
            const int group = type == kTypePlanet ? (size == 7 ? 0 : size - 8) : size - 7;
            // Planets of sizes 7 and 8 both land in group 0, while moons use a separate group for
            // each size. Size 12 is group 4 for a planet and 5 for a moon.
            pair(lines[2], kLine3, t.bodyGroup[group]);
            const bool first = size <= 10;
            pair(lines[3], kLine4, first ? t.firstGroupLine4[c] : t.secondGroupLine4[c]);
            pair(lines[4], kLine5, first ? t.firstGroupLine5[c] : t.secondGroupLine5[c]);
        } else {
            labelOnly(lines[2], kLine3);
            labelOnly(lines[3], kLine4);
            labelOnly(lines[4], kLine5);
        }
    }
    return g_scan.bodyLinePointers;
}

// ---- the readouts ---------------------------------------------------------------

void scanShipReadout(const ShipRecord* observer, const ShipRecord* target,
                     ShipResource* const* systems, int count, int selected, ScanReadout* out) {
    *out = ScanReadout{};
    if (!observer || !target) return;
    Builder build{out};
    const bool self = target == observer;
    const float distanceSquared = scanObjectDistance(observer, target, kScanShip);
    format(out->title, "%s",
           self ? observer->name : scanGetTargetName(observer, target, kScanShip, distanceSquared));
    // A ship looking at itself gets band 0, so its own readout is complete even with its sensors
    // off, and it has no distance line.
    const int band = self ? 0 : scanSensorBand(observer, distanceSquared);
    // From here on the checks go from high bands to low, and each one ends the readout after the
    // lines already added. Their order must follow the order of the lines.
    if (band > 8) return build.redPair(kBlindWarning1, kBlindWarning2);
    if (!self) distanceLine(build, distanceSquared);
    if (band > 7) return build.redPair(kFarWarning1, kFarWarning2);

    const Object3D* o = target->object;
    const float speed = o ? std::sqrt(o->localVelocity.x * o->localVelocity.x +
                                      o->localVelocity.y * o->localVelocity.y +
                                      o->localVelocity.z * o->localVelocity.z)
                          : 0.0f;
    build.print("%s: %lld/s", gameText(kSpeed), whole(speed));
    build.print("%s: %s", gameText(kHeading), scanHeadingText(target));
    if (band > 6) return build.redPair(kNoReading, kBandWarning7);

    const float radius = target->radius;
    build.print("%s: %lldu", gameText(kMass), whole(radius * radius * radius * kShipMassFactor));
    build.print("%s: %lld", gameText(kSize), whole(2.0f * radius));
    if (band > 4) return build.redPair(kNoReading, kBandWarning6);

    // A selection outside the array, or a null entry, leaves out the system's lines; the rest of
    // the readout is unaffected.
    const ShipResource* r =
        systems && selected >= 0 && selected < count ? systems[selected] : nullptr;
    if (r) {
        // The state colour gives away the system's condition, so it is withheld from band 2 up,
        // where the name still prints but without it.
        if (band <= 1) stateColour(build, r, getResourceEfficiency(r));
        // Impulse is left out because impulseForm prints the name itself; otherwise it would
        // appear twice.
        if (!host::equalNoCase(r->name, kImpulse.name))
            build.printColoured("%s:", systemDisplayName(r->name));
    }
    if (band >= 2) return build.redPair(kNoReading, kBandWarning4);
    if (r) systemLines(build, r);
}

void scanCelestialReadout(const ShipRecord* observer, const SpaceObject* target, ScanReadout* out) {
    *out = ScanReadout{};
    if (!observer || !target) return;
    Builder build{out};
    const float distanceSquared = scanObjectDistance(observer, target, kScanPlanet);
    format(out->title, "%s", scanGetTargetName(observer, target, kScanPlanet, distanceSquared));
    const int band = scanSensorBand(observer, distanceSquared);
    // Bodies stay readable one band farther than ships: band 9 still gets the distance and the
    // body lines here.
    if (band > 9) return build.redPair(kBlindWarning1, kBlindWarning2);
    distanceLine(build, distanceSquared);
    const char* const* body = scanBodyLines(target);
    for (int i = 0; i < kScanBodyLines; ++i)
        if (i < 5 || body[i][0]) build.print("%s", body[i]);
    // Stops without a warning, unlike the ship readout, because the body lines above are already
    // shown.
    if (band >= 6) return;

    const int type = objmgrGetType(target);
    if (type != kTypePlanet && type != kTypeMoon) return;
    if (!objmgrGetPlanetData(target)) {
        debug_printf(type == kTypePlanet
                         ? "scan.c:  warning...no user data available for O_PLANET.\n"
                         : "scan.c:  warning...no user data available for O_MOON.\n");
        return;
    }
    u32 high = 0, middle = 0, low = 0;
    // The shift drops variant and size, leaving the low field in bits 0-3, the middle in 4-7 and
    // the high above. A zero field gets no line.
    scanSplitPacked(bodyWord(target) >> 16, &high, &middle, &low);
    const ScanTables& t = g_scan.tables;
    if (high) build.print("%s: %s", gameText(kHighField), gameText(entryOr0(t.highField, high)));
    if (middle)
        build.print("%s: %s", gameText(kMiddleField), gameText(entryOr0(t.middleField, middle)));
    if (low) build.print("%s: %s", gameText(kLowField), gameText(entryOr0(t.lowField, low)));
}

void scanDrawReadout(const ScanReadout* readout) {
    if (!readout) return;
    {
        const FontScope font(kReadoutFont);
        // Clears the whole area first, as a shorter readout would otherwise leave old lines
        // standing.
        windowFillRect(kAreaX, kAreaY, kAreaWidth, kAreaHeight, 0.0f, 0.0f, 0.0f);
        windowPrint(readout->title, kAreaX, kAreaY, kAreaWidth, kLineHeight, kJustifyCentre);
        for (int i = 0; i < readout->count; ++i) {
            const ScanReadoutLine& line = readout->lines[i];
            if (line.setColour) windowSetTextColor(line.red, line.green, line.blue);
            // Ten pixels per row from 231: row 3 is at 261, and row 9 ends at 331, exactly the
            // bottom of the area.
            windowPrint(line.text, kAreaX, kFirstLineY + kLineHeight * line.row, kAreaWidth,
                        kLineHeight, line.justification);
            if (line.resetStyle) windowResetTextStyle();
        }
    }
    // The refresh takes the opposite corner, whereas the fill above takes width and height.
    windowRefreshRect(kAreaX, kAreaY, kAreaX + kAreaWidth, kAreaY + kAreaHeight);
}

// With a null observer or target the readout comes back empty, so this still blanks the area.
void scanShipText(const ShipRecord* observer, const ShipRecord* target,
                  ShipResource* const* systems, int count, int selected) {
    ScanReadout readout;
    scanShipReadout(observer, target, systems, count, selected, &readout);
    scanDrawReadout(&readout);
}

void scanCelestialText(const ShipRecord* observer, const SpaceObject* target) {
    ScanReadout readout;
    scanCelestialReadout(observer, target, &readout);
    scanDrawReadout(&readout);
}

// ---- start and end --------------------------------------------------------------

void scanInitStrings() {
    ScanTables& t = g_scan.tables;
    fill(t.sunLuminosity, kSunLuminosity);
    fill(t.bodyGroup, kBodyGroup);
    fill(t.secondGroupLine4, kSecondGroupLine4);
    fill(t.secondGroupLine5, kSecondGroupLine5);
    fill(t.firstGroupLine4, kFirstGroupLine4);
    fill(t.firstGroupLine5, kFirstGroupLine5);
    fill(t.lowField, kLowFieldText);
    fill(t.highField, kHighFieldText);
    fill(t.middleField, kMiddleFieldText);
}

// Nothing to release: the module's state is made of fixed arrays.
void scanShutdown() {}

// Writes straight to the shield's 3D object; a null shield or one without an object is left alone.
void shieldSetPosition(ShieldRecord* shield, const Point3D& position) {
    if (shield && shield->object) shield->object->position = position;
}

void shieldSetOrientation(ShieldRecord* shield, const Matrix3& orientation) {
    if (shield && shield->object) shield->object->orientation = orientation;
}

// Also empties the heading and body-line buffers, so text obtained earlier reads as empty
// afterwards.
void scanReset() { g_scan = ScanModule{}; }
