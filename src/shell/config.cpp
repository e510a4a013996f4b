/*
 * Splits configuration lines into a key and a value and turns known keys into changed settings.
 * readConfigFile puts the network defaults on the current target, then passes each split line to
 * applyKey, which hands the value to the path settings, the options, the game speed or the
 * ConfigTarget. Writing takes its own way: writeConfigLine loads the whole file, swaps or appends
 * one line and gives the result to replaceFile. Reader and writer split lines by different rules,
 * so a change to one does not reach the other.
 */
#include "shell/config.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "host/files.h"
#include "host/process.h"
#include "krx/core/alloc.h"
#include "krx/core/debug.h"
#include "krx/gfx/color.h"
#include "shell/gamefile.h"
#include "shell/gamespeed.h"
#include "shell/paths.h"

void ConfigTarget::setGamma(float gamma) {
    values.gamma = gamma;
    color_set_gamma(gamma);
}

void ConfigTarget::joystickCalibrate(int joystick, const int (&six)[kCalibrationValues], int xRange,
                                     int yRange) {
    values.calibratedJoystick = joystick;
    for (int i = 0; i < kCalibrationValues; ++i) values.calibration[i] = six[i];
    values.calibrationRange[0] = xRange;
    values.calibrationRange[1] = yRange;
}

namespace {

// The installed target is a plain pointer that is not freed here; its owner must call
// setConfigTarget(nullptr) before destroying it.
struct ConfigState {
    ConfigTarget fallback;
    ConfigTarget* target = nullptr;
};

ConfigState g_config;

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// A line of the reader's form: the key before the first '=' without its
// trailing white space, the value after it without leading white space and
// without the line end. Comment lines and lines without '=' give nothing.
// The text of a line ends at a zero byte.
bool splitConfigLine(std::string_view line, std::string* key, std::string* value) {
    line = line.substr(0, line.find('\0'));
    // Only a ';' in the first column makes a comment; behind leading blanks it is part of the key.
    if (!line.empty() && line[0] == ';') return false;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    // Leading blanks stay in the key, and blanks at the end of the value stay too: "gamma = 1.5
    // \n" gives "gamma" and "1.5 ".
    std::string_view k = line.substr(0, eq);
    while (!k.empty() && isBlank(k.back())) k.remove_suffix(1);
    std::string_view v = line.substr(eq + 1);
    while (!v.empty() && isBlank(v.front())) v.remove_prefix(1);
    while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.remove_suffix(1);
    *key = std::string(k);
    *value = std::string(v);
    return true;
}

bool parseInt(const std::string& text, int* out) {
    const char* p = text.c_str();
    return readLeadingInt(p, out);
}

// A floating-point number as "%f" reads it; infinities and NaN are refused.
bool parseFloat(const std::string& text, float* out) {
    char* end = nullptr;
    const float v = std::strtof(text.c_str(), &end);
    // strtof leaves end at the start when it finds no number. Text after a number is ignored, so
    // "1.5x" gives 1.5, while "1e999" overflows to infinity and is refused.
    if (end == text.c_str() || !std::isfinite(v)) return false;
    *out = v;
    return true;
}

struct BoolKey {
    const char* key;
    u32 bit;
};
constexpr BoolKey kBoolKeys[] = {
    {"soundenable", kOptSoundEnable}, {"music", kOptMusic},
    {"lensflare", kOptLensFlare},     {"specular", kOptSpecular},
    {"texture_off", kOptTextureOff},  {"few_stars", kOptFewStars},
    {"moviesprite", kOptMovieSprite}, {"anims", kOptAnims},
    {"fullscreen", kOptFullscreen},
};

// Tries the key groups in turn and returns from the first that matches; a key that matches none
// falls off the end without a message. A value that fails to parse changes nothing.
void applyKey(ConfigTarget& t, const std::string& key, const std::string& value, const char* file) {
    auto is = [&key](const char* k) { return host::equalNoCase(key, k); };
    auto parseError = [&]() {
        debug_printf("Error parsing (%s) in file (%s)\n", key.c_str(), file);
    };
    int i = 0;
    float f = 0.0f;

    PathSetting setting;
    if (pathSettingForKey(key, &setting)) {
        std::string_view v = value;
        // Drops a single trailing separator: "data/" becomes "data", but "data//" becomes "data/".
        if (!v.empty() && (v.back() == '\\' || v.back() == '/')) v.remove_suffix(1);
        setPathSetting(setting, v);
        return;
    }
    if (is("language")) {
        if (parseInt(value, &i))
            t.setLanguage(i);
        else
            parseError();
        return;
    }
    if (is("joystick")) {
        // The joystick number, then six calibration values. All seven are read before anything is
        // applied, so a line with too few numbers leaves the joystick as it was.
        int v[7];
        const char* p = value.c_str();
        for (int n = 0; n < 7; ++n)
            if (!readLeadingInt(p, &v[n])) return;  // skipped silently
        if (!t.joystickPresent(v[0])) {
            debug_printf("Config: no joystick detected...ignoring config.\n");
            return;
        }
        t.joystickEnable(v[0]);
        const int six[kCalibrationValues] = {v[1], v[2], v[3], v[4], v[5], v[6]};
        t.joystickCalibrate(v[0], six, kJoystickRange, kJoystickRange);
        return;
    }
    if (is("gamma") || is("infospeed") || is("gamespeed")) {
        if (!parseFloat(value, &f)) {
            parseError();
            return;
        }
        // The game speed is set directly, so an installed target does not see it.
        if (is("gamma"))
            t.setGamma(f);
        else if (is("infospeed"))
            t.setInfoSpeed(f);
        else
            setGameSpeed(f);
        return;
    }
    if (is("efxvolume") || is("musicvolume")) {
        if (!parseInt(value, &i)) {
            parseError();
            return;
        }
        if (is("efxvolume"))
            optionsSetEfxVolume(i);
        else
            t.setMusicVolume(i);
        return;
    }
    for (const BoolKey& b : kBoolKeys) {
        if (!is(b.key)) continue;
        if (!parseInt(value, &i)) {
            if (b.bit != kOptFullscreen) parseError();
            return;
        }
        // The flag has to change first because the lines below read it back: "texture_off = 1"
        // sets the bit and then selects the flat fill mode.
        i != 0 ? optionsSetFlag(b.bit) : optionsClearFlag(b.bit);
        const bool on = optionsTestFlag(b.bit);
        if (b.bit == kOptTextureOff) t.setFillMode(on ? kFillModeFlat : kFillModeTextured);
        if (b.bit == kOptAnims) t.setFlicAllFrames(on);
        if (b.bit == kOptSoundEnable) debug_printf("OPT_SOUND_ENABLE = %d.\n", on ? 1 : 0);
        return;
    }
    if (is("difficulty")) {
        if (!parseInt(value, &i)) return;  // skipped silently
        // Any number other than 1 and 2, negative ones included, selects easy.
        optionsSetDifficulty(i == 1   ? kOptDifficultyMedium
                             : i == 2 ? kOptDifficultyHard
                                      : kOptDifficultyEasy);
        return;
    }
    if (is("subtitle") || is("speech")) {
        if (!parseInt(value, &i)) {
            parseError();
            return;
        }
        // The keys mean "on" but the target's flags mean "off", hence the test for zero: "subtitle
        // = 0" sets kDialogSubtitlesOff, any other number clears it.
        t.setDialogFlag(is("subtitle") ? kDialogSubtitlesOff : kDialogSpeechOff, i == 0);
        return;
    }
    // The text keys take the value as it is, even when empty, so "callsign =" replaces the default
    // name with an empty one.
    if (is("callsign")) return t.setCallSign(value);
    if (is("comm")) return t.setCommSettings(value);
    if (is("serial")) return t.setSerialSettings(value);
    if (is("initModem")) return t.setModemInit(value);
    for (int n = 0; n < 4; ++n) {
        const char chat[] = {'c', 'h', 'a', 't', static_cast<char>('0' + n), '\0'};
        if (is(chat)) return t.setChatMacro(n, value);
    }
}

// The writer's view of a line, as "%s = %s" reads it: a word, optional
// white space, '=', optional white space, a word.
bool splitConfigWords(std::string_view line, std::string* key, std::string* value) {
    size_t p = 0;
    auto skipBlanks = [&]() {
        while (p < line.size() && isBlank(line[p])) ++p;
    };
    auto word = [&](std::string* out) {
        skipBlanks();
        // A word ends only at white space, so "gamma=1" is a single word and the line gives false:
        // the key needs a blank before the '='. After the '=' a blank is optional, and text behind
        // the value's word is ignored.
        const size_t start = p;
        while (p < line.size() && !isBlank(line[p])) ++p;
        *out = std::string(line.substr(start, p - start));
        return p > start;
    };
    if (!word(key)) return false;
    skipBlanks();
    if (p >= line.size() || line[p] != '=') return false;
    ++p;
    return word(value);
}

// The whole file as lines, each with its line feed (the last may lack one).
bool readAllLines(const char* name, std::vector<std::string>* lines) {
    std::FILE* f = host::openFile(name, "rb");
    if (!f) return false;
    std::string line;
    int c;
    while ((c = std::fgetc(f)) != EOF) {
        line += static_cast<char>(c);
        if (c == '\n') {
            lines->push_back(std::move(line));
            // A moved-from string has unspecified contents, so it is emptied before the next line
            // is collected.
            line.clear();
        }
    }
    // Nothing is stored for an empty remainder, so every stored line has at least one character;
    // writeConfigLine relies on this when it looks at the last character of the last line.
    if (!line.empty()) lines->push_back(std::move(line));
    std::fclose(f);
    return true;
}

// Writes the lines to a new file and renames it over `name`. Every line but
// an unchanged last one ends with a line feed, so no two lines run together.
bool replaceFile(const char* name, const std::vector<std::string>& lines, bool creating) {
    const std::string temp = std::string(name) + ".new";
    std::FILE* f = host::openFile(temp, "wb");
    if (!f) {
        debug_printf(creating ? "Error: Couldn't open %s for write!\n"
                              : "Error: Couldn't open %s for rewrite!\n",
                     name);
        return false;
    }
    bool ok = true;
    for (size_t i = 0; i < lines.size() && ok; ++i) {
        const std::string& l = lines[i];
        ok = std::fwrite(l.data(), 1, l.size(), f) == l.size();
        const bool last = i + 1 == lines.size();
        if (ok && (l.empty() || l.back() != '\n') && !last) ok = std::fputc('\n', f) != EOF;
    }
    // Buffered output may fail only when it is flushed or closed, so both results are checked
    // before the rename. The file must also be closed by then.
    if (std::fflush(f) != 0 || std::ferror(f)) ok = false;
    if (std::fclose(f) != 0) ok = false;
    if (ok && !host::renameFile(temp, name)) ok = false;
    if (!ok) {
        debug_printf("Error: Couldn't write %s\n", name);
        host::removeFile(temp);
    }
    return ok;
}

}  // namespace

ConfigTarget& configTarget() { return g_config.target ? *g_config.target : g_config.fallback; }

void setConfigTarget(ConfigTarget* target) { g_config.target = target; }

// Lines take effect in file order, so the last of several equal keys wins. The defaults are set
// before the file is opened: a missing file still resets the network keys, and the subtitle rule
// at the end still runs.
int readConfigFile(const char* name) {
    ConfigTarget& t = configTarget();
    // The network keys take effect only from the file read last.
    t.setCallSign(kDefaultCallSign);
    t.setCommSettings(kDefaultCommSettings);
    t.setSerialSettings(kDefaultSerialSettings);
    t.setModemInit(kDefaultModemInit);

    const bool opened = readTextLines(name, kConfigLineMax, [&](std::string& line) {
        std::string key, value;
        if (splitConfigLine(line, &key, &value)) applyKey(t, key, value, name);
        return true;
    });
    if (!opened) debug_printf("Couldn't open %s\n", name ? name : "");

    // In French, Italian and Spanish subtitles are always on.
    const int layout = t.keyboardLayout();
    // Tested after all lines so that it overrides a "subtitle = 0" from the file; layouts 0 and 2
    // keep the user's choice.
    if (layout != 0 && layout != 2 && (t.dialogFlags() & kDialogSubtitlesOff))
        t.setDialogFlag(kDialogSubtitlesOff, false);
    return -1;
}

int readConfigKey(const char* name, const char* key, ConfigKeyHandler handler) {
    if (!key) return 0;
    // The handler runs once per matching line, in file order. Its text lives only for that call
    // and must be copied to be kept. With a null handler the result still tells whether the file
    // opened.
    const bool opened = readTextLines(name, kConfigLineMax, [&](std::string& line) {
        std::string k, v;
        if (splitConfigLine(line, &k, &v) && host::equalNoCase(k, key) && handler)
            handler(v.c_str());
        return true;
    });
    return opened ? 1 : 0;
}

int writeConfigLine(const char* name, const char* line) {
    std::string key, value;
    if (!name || !line || !splitConfigWords(line, &key, &value)) {
        debug_printf("Error parsing malformed line (%s) for file (%s)\n", line ? line : "",
                     name ? name : "");
        return -1;
    }
    std::string newLine = line;
    std::vector<std::string> lines;
    if (!readAllLines(name, &lines)) {
        debug_printf("Couldn't open %s...creating it.\n", name);
        if (newLine.empty() || newLine.back() != '\n') newLine += '\n';
        return replaceFile(name, {newLine}, true) ? 0 : -1;
    }
    bool replaced = false;
    // Only the first matching line changes, and it is replaced by the caller's text as given, not
    // by one rebuilt from key and value.
    for (std::string& l : lines) {
        std::string k, v;
        if (splitConfigWords(l, &k, &v) && host::equalNoCase(k, key)) {
            // Keep the line end of the old line when the new one has none.
            if ((newLine.empty() || newLine.back() != '\n') && !l.empty() && l.back() == '\n')
                newLine += '\n';
            l = newLine;
            replaced = true;
            break;
        }
    }
    if (!replaced) {
        if (!lines.empty() && lines.back().back() != '\n') lines.back() += '\n';
        if (newLine.empty() || newLine.back() != '\n') newLine += '\n';
        lines.push_back(newLine);
    }
    return replaceFile(name, lines, false) ? 0 : -1;
}

int readSoundRate(const char* name, int* rate) {
    readTextLines(name, kConfigLineMax, [&](std::string& line) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) return true;
        // The key is not trimmed: "rate= 22050" matches, while "rate = 22050" has the key "rate "
        // and is skipped. The last match wins; without one *rate keeps its value.
        const std::string key = line.substr(0, eq);
        size_t v = eq + 1;
        while (v < line.size() && isBlank(line[v])) ++v;
        if (host::equalNoCase(key, "rate") && rate) *rate = textToInt(line.c_str() + v);
        return true;
    });
    return -1;
}

// Option flags, paths and the game speed are held elsewhere and keep their values.
void configReset() {
    g_config.fallback = ConfigTarget{};
    g_config.target = nullptr;
}
