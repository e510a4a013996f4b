// Configuration files. "zor.cfg" (the installation's
// configuration) and "options.cfg" (the user's options, rewritten one line
// at a time by the game) hold lines of a key, "=" and a value; ';' begins a
// comment line, keys are compared without regard to case and unknown keys
// are ignored. "zor.cfg" is read first and "options.cfg" second, so the
// user's value wins.
//
// The option word and the effects volume go to the settings
// (shell/settings.h); the reader's other effects go through a ConfigTarget.
// The default target keeps the values itself (the language, the music
// volume, the network settings ...); the modules that own those values
// install a target that forwards to them.
#pragma once

#include <array>
#include <string>

#include "host/types.h"
#include "shell/settings.h"

// Dialog media flags.
constexpr u32 kDialogSubtitlesOff = 2;
constexpr u32 kDialogSpeechOff = 4;

// Polygon fill modes chosen by texture_off.
constexpr int kFillModeTextured = 6;
constexpr int kFillModeFlat = 4;

constexpr int kCalibrationValues = 6;
constexpr int kJoystickRange = 64;

// Where the configuration's values go.
class ConfigTarget {
public:
    virtual ~ConfigTarget() = default;

    virtual void setLanguage(int language) { values.language = language; }
    // The current keyboard layout (0 English ... 4 Spanish).
    virtual int keyboardLayout() { return values.keyboardLayout; }

    virtual bool joystickPresent(int joystick) {
        return joystick >= 0 && joystick < 2 && values.joystickPresent[joystick];
    }
    // The joystick's enable notification and joystick steering on.
    virtual void joystickEnable(int joystick) {
        values.joystickEnabled = joystick;
        values.joystickSteering = true;
    }
    virtual void joystickCalibrate(int joystick, const int (&values6)[kCalibrationValues],
                                   int xRange, int yRange);

    // The colour module's gamma (color_set_gamma).
    virtual void setGamma(float gamma);
    virtual void setMusicVolume(int volume) { values.musicVolume = volume; }
    // The message log's display time (historySetLimits(-1, -1, value)).
    virtual void setInfoSpeed(float seconds) { values.infoSpeed = seconds; }

    virtual void setFillMode(int mode) { values.fillMode = mode; }
    virtual void setFlicAllFrames(bool all) { values.flicAllFrames = all; }

    virtual u32 dialogFlags() { return values.dialogFlags; }
    virtual void setDialogFlag(u32 bit, bool on) {
        values.dialogFlags = on ? (values.dialogFlags | bit) : (values.dialogFlags & ~bit);
    }

    virtual void setCallSign(const std::string& text) { values.callSign = text; }
    virtual void setCommSettings(const std::string& text) { values.commSettings = text; }
    virtual void setSerialSettings(const std::string& text) { values.serialSettings = text; }
    virtual void setModemInit(const std::string& text) { values.modemInit = text; }
    virtual void setChatMacro(int n, const std::string& text) {
        if (n >= 0 && n < 4) values.chatMacros[static_cast<size_t>(n)] = text;
    }

    // The values the default target keeps.
    struct Values {
        int language = 0;
        int keyboardLayout = 0;
        bool joystickPresent[2] = {false, false};
        int joystickEnabled = -1;
        bool joystickSteering = false;
        int calibratedJoystick = -1;
        int calibration[kCalibrationValues] = {};
        int calibrationRange[2] = {};
        float gamma = 1.0f;
        int musicVolume = 0;
        float infoSpeed = 0.0f;
        int fillMode = kFillModeTextured;
        bool flicAllFrames = true;
        u32 dialogFlags = 0;
        std::string callSign;
        std::string commSettings;
        std::string serialSettings;
        std::string modemInit;
        std::array<std::string, 4> chatMacros;
    } values;
};

// The installed target (a default one until another is installed).
ConfigTarget& configTarget();
void setConfigTarget(ConfigTarget* target);

// The network defaults set before each file is read.
constexpr const char* kDefaultCallSign = "!NO NAME!";
constexpr const char* kDefaultCommSettings = "123-4567 1 28800";
constexpr const char* kDefaultSerialSettings = "2 28800";
constexpr const char* kDefaultModemInit = "ATZS0=0";

constexpr size_t kConfigLineMax = 79;

// Reads a configuration file and applies every known key. Returns -1.
int readConfigFile(const char* name);
// Calls the handler with the value of every line whose key matches; 0 when
// the file cannot be opened, else 1.
using ConfigKeyHandler = void (*)(const char* value);
int readConfigKey(const char* name, const char* key, ConfigKeyHandler handler);
// Puts "key = value" into the file, replacing the first line with that key
// or appending it. The file is rewritten through a new file renamed over
// the old one, so a failed write leaves the old file as it was. 0, or -1.
int writeConfigLine(const char* name, const char* line);
// The sample rate from a "rate=" line (stricter parser). Always -1.
int readSoundRate(const char* name, int* rate);

// Back to the start: the default target.
void configReset();
