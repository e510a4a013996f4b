/*
 * Reads a description of one object directory into memory and writes it out as a tree of
 * definition, model and scene files. Parsing comes first and touches no files; models are handed
 * to the model writer's own parser there, so a bad model is found before anything is written.
 * Writing then encodes the models and generates the scene text, stopping at the first failure with
 * the earlier files left in place.
 */
#include "objdir/objdir_writer.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/line_reader.h"

namespace objdirtool {

namespace {

bool writeFile(const std::filesystem::path& path, const std::string& bytes, std::string* error) {
    // The result of creating the directories is not looked at: if it failed, the stream cannot
    // open and the test below reports it.
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing before the test flushes the buffer, so an error on the last bytes, such as a full
    // disk, is noticed too.
    out.close();
    if (!out) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

// The level directory of a path ("high/" of "high/spin"), or "".
std::string levelOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// The other half of the split: "high/spin" gives "spin", and a path without a slash comes back
// whole.
std::string baseOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

// Adds to the lists in the output without clearing them, so pass an empty directory.
bool parse(const std::string& text, ObjectDirectory* out, std::string* error) {
    toolio::LineReader lines(text, toolio::Comments::HashColumn1);
    while (lines.next()) {
        toolio::WordReader in(lines.line());
        const std::string_view word = in.keyword();
        if (word == "directory") {
            if (!in.read(&out->directory)) return lines.fail(error, "a directory needs a name");
        } else if (word == "obj") {
            out->definition.emplace_back(toolio::afterFirstWord(lines.line()));
        } else if (word == "model") {
            std::string path;
            if (!in.read(&path)) return lines.fail(error, "a model needs a path");
            // The model's description: the lines as they stand, up to "end".
            std::string description;
            // Tells a closed model from one that ran into the end of the text, which would have
            // swallowed all later statements.
            bool ended = false;
            while (lines.nextRaw()) {
                if (lines.line() == "end") {
                    ended = true;
                    break;
                }
                description += std::string(lines.line()) + "\n";
            }
            if (!ended) return lines.fail(error, "model " + path + " has no \"end\"");
            lwobwriter::Model model;
            std::string why;
            // The model parser gets the collected lines alone; its message is wrapped with the
            // model's path to show which one failed.
            if (!lwobwriter::parseDescription(description, model, &why))
                return lines.fail(error, "model " + path + ": " + why);
            out->models.emplace_back(path, model);
        } else if (word == "scene") {
            Scene scene;
            // Equal first and last frames are fine and make a scene of one frame.
            if (!in.read(&scene.path, &scene.firstFrame, &scene.lastFrame) ||
                scene.lastFrame < scene.firstFrame)
                return lines.fail(error, "expected \"scene PATH FIRST LAST OBJECT...\"");
            std::string object;
            // Words are object names until "turn", which must be followed by one number and
            // nothing else. "scene a 0 9 turn 5" therefore has no object and fails below.
            while (in.more() && in.read(&object)) {
                if (object == "turn") {
                    if (!in.read(&scene.turn) || in.more())
                        return lines.fail(error, "expected \"turn DEGREES\" at the end");
                    break;
                }
                scene.objects.push_back(object);
            }
            if (scene.objects.empty()) return lines.fail(error, "a scene needs an object");
            out->scenes.push_back(scene);
        } else {
            return lines.fail(error, "unknown statement \"" + std::string(word) + "\"");
        }
    }
    // Tested at the end because the directory statement may stand anywhere in the description.
    if (out->directory.empty()) {
        *error = "no directory";
        return false;
    }
    return true;
}

std::string sceneText(const Scene& scene) {
    // Both ends count: frames 0 to 9 are 10 keys.
    const int frames = scene.lastFrame - scene.firstFrame + 1;
    std::ostringstream s;
    s << "LWSC\n1\n\n";
    s << "FirstFrame " << scene.firstFrame << "\n";
    s << "LastFrame " << scene.lastFrame << "\n";
    s << "FrameStep 1\n";
    s << "FramesPerSecond 30\n\n";
    for (const std::string& object : scene.objects) {
        s << "LoadObject obj/" << object << ".lwo\n";
        s << "ObjectMotion (unnamed)\n  9\n  " << frames << "\n";
        // A key is nine values (position, rotation, scale) and then a line with its frame number.
        // The heading counts from the first frame: with first frame 10 and turn 5, frame 12 gets
        // 10 degrees.
        for (int f = scene.firstFrame; f <= scene.lastFrame; ++f) {
            s << "  0 0 0 " << scene.turn * static_cast<float>(f - scene.firstFrame)
              << " 0 0 1 1 1\n";
            s << "  " << f << " 0 0 0 0\n";
        }
        s << "EndBehavior 1\n\n";
    }
    return s.str();
}

bool write(const ObjectDirectory& dir, const std::string& root, std::string* error) {
    const std::filesystem::path base = std::filesystem::path(root) / "objects" / dir.directory;
    std::string definition;
    for (const std::string& line : dir.definition) definition += line + "\n";
    if (!writeFile(base / (dir.directory + ".obj"), definition, error)) return false;
    for (const auto& [path, model] : dir.models) {
        const std::vector<u8> bytes = lwobwriter::encode(model);
        // The "obj" directory goes between the level and the name: "high/spin" becomes
        // "high/obj/spin.lwo", plain "spin" becomes "obj/spin.lwo".
        const std::string file = levelOf(path) + "obj/" + baseOf(path) + ".lwo";
        if (!writeFile(base / file, std::string(bytes.begin(), bytes.end()), error)) return false;
    }
    for (const Scene& scene : dir.scenes)
        if (!writeFile(base / (scene.path + ".lws"), sceneText(scene), error)) return false;
    return true;
}

}  // namespace objdirtool
