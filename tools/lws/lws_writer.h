// Writer of LightWave scene files ("LWSC" text): the header with the frame
// range and rate, then per object its load line ("LoadObject" with a path,
// or "AddNullObject"), its motion keys, its parent and its pivot. A short
// text description (parseDescription) drives the same model from the
// command-line tool.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/types.h"

namespace lwswriter {

// One key: the frame, the position and the heading, pitch and bank in
// degrees.
struct Key {
    int frame = 0;
    float x = 0, y = 0, z = 0;
    float heading = 0, pitch = 0, bank = 0;
};

struct Object {
    std::string name;   // "hull.lwo": written as "Objects/hull.lwo" unless it has a path
    bool null = false;  // an "AddNullObject" line
    int parent = 0;     // 1-based object number; 0 the scene root
    bool hasPivot = false;
    float pivot[3] = {0, 0, 0};
    std::vector<Key> keys;
    int keyCount = -1;   // the count written; -1 = the number of keys
    bool motion = true;  // write an ObjectMotion section
};

struct Scene {
    int firstFrame = 0;
    int lastFrame = 0;
    int frameStep = 1;
    float framesPerSecond = 15;
    std::vector<Object> objects;
};

// The file's text.
std::string encode(const Scene& scene);
bool writeFile(const Scene& scene, const std::string& hostPath);

// Reads a description into the scene. One statement a line, '#' comments:
//   frames FIRST LAST        fps N        step N
//   object NAME | null NAME  (starts an object)
//   parent N                 (1-based; 0 the root)
//   pivot X Y Z
//   key FRAME X Y Z HEADING PITCH BANK
//   keycount N
// Returns false with a message naming the line on error.
bool parseDescription(std::string_view text, Scene& scene, std::string* error);

}  // namespace lwswriter
