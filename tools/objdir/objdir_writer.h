// Space-object directories: "objects/<dir>/<dir>.obj" with its scenes
// ("<scene>.lws", one object list and one identity key a frame) and their
// models ("obj/<model>.lwo"), for tests and the sample data. A scene name
// may start with a level directory ("high/spin"); its models then go below
// that directory too ("high/obj/...").
//
// Description, one statement a line ('#' comments):
//   directory NAME
//   obj LINE                 a line of the definition file, as it stands
//   model PATH               an lwobtool description follows, up to "end"
//   scene PATH FIRST LAST OBJECT... [turn DEGREES]
// A scene's frames are identity keys; with "turn" each frame's heading is
// DEGREES times its number from the first (an object may not be named
// "turn").
#pragma once

#include <string>
#include <vector>

#include "host/types.h"
#include "lwob/lwob_writer.h"

namespace objdirtool {

struct Scene {
    std::string path;  // without ".lws", may hold a level directory
    int firstFrame = 0;
    int lastFrame = 0;
    std::vector<std::string> objects;  // model names (without ".lwo")
    float turn = 0.0f;                 // degrees of heading per frame
};

struct ObjectDirectory {
    std::string directory;
    std::vector<std::string> definition;                            // lines of the ".obj" file
    std::vector<std::pair<std::string, lwobwriter::Model>> models;  // path, model
    std::vector<Scene> scenes;
};

bool parse(const std::string& text, ObjectDirectory* out, std::string* error);
// The scene file's text.
std::string sceneText(const Scene& scene);
// Writes the directory below root ("<root>/objects/<dir>/..."); false with
// a message on a write failure.
bool write(const ObjectDirectory& dir, const std::string& root, std::string* error);

}  // namespace objdirtool
