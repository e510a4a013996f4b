/*
 * Turns a scene into LWSC text and builds such a scene from a line-based description. Parsing
 * fills the scene object by object, each later statement acting on the object started last.
 * Encoding then walks the objects in the same order, so the numbers used by parent lines are
 * positions in that list. Writing a file is just encoding followed by one whole-file write.
 */
#include "lws/lws_writer.h"

#include <cstdio>
#include <sstream>

#include "common/line_reader.h"
#include "common/tool_io.h"

namespace lwswriter {

namespace {

// Nine significant digits are enough for a float to read back as the same value, while %g keeps
// short values short: 15 comes out as "15", not "15.0000000".
std::string number(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(v));  // every digit of a float
    return text;
}

}  // namespace

std::string encode(const Scene& scene) {
    std::ostringstream out;
    out << "LWSC\n1\n\n";
    out << "FirstFrame " << scene.firstFrame << "\n";
    out << "LastFrame " << scene.lastFrame << "\n";
    out << "FrameStep " << scene.frameStep << "\n";
    out << "FramesPerSecond " << number(scene.framesPerSecond) << "\n\n";
    for (const Object& o : scene.objects) {
        // The null flag wins over the name, so a null object never gets a path. For the rest,
        // either kind of slash counts as a path and suppresses the "Objects/" prefix.
        if (o.null)
            out << "AddNullObject " << o.name << "\n";
        else if (o.name.find('/') != std::string::npos || o.name.find('\\') != std::string::npos)
            out << "LoadObject " << o.name << "\n";
        else
            out << "LoadObject Objects/" << o.name << "\n";
        if (o.motion) {
            out << "ObjectMotion (unnamed)\n  9\n";
            // A count set by hand replaces the real one, yet the loop below still writes all the
            // keys. With two keys and a keyCount of 5, the text says 5 and two keys follow.
            out << "  " << (o.keyCount >= 0 ? o.keyCount : static_cast<int>(o.keys.size())) << "\n";
            // Each key takes two lines: nine values, matching the 9 written above (six from the
            // key, then three ones), and then its frame.
            for (const Key& k : o.keys) {
                out << "  " << number(k.x) << " " << number(k.y) << " " << number(k.z) << " "
                    << number(k.heading) << " " << number(k.pitch) << " " << number(k.bank)
                    << " 1 1 1\n";
                out << "  " << k.frame << " 0 0 0 0\n";
            }
            out << "EndBehavior 1\n";
        }
        // Zero means the scene root, which is expressed by leaving the line out.
        if (o.parent > 0) out << "ParentObject " << o.parent << "\n";
        if (o.hasPivot)
            out << "PivotPoint " << number(o.pivot[0]) << " " << number(o.pivot[1]) << " "
                << number(o.pivot[2]) << "\n";
        out << "ShadowOptions 7\n\n";
    }
    out << "AmbientColor 255 255 255\nAmbIntensity 0.25\n";
    return out.str();
}

bool writeFile(const Scene& scene, const std::string& hostPath) {
    return toolio::writeWholeFile(hostPath.c_str(), encode(scene));
}

// Statements change the scene as they are read, so after a failure it holds what the earlier lines
// put there.
bool parseDescription(std::string_view text, Scene& scene, std::string* error) {
    toolio::LineReader lines(text, toolio::Comments::HashToEnd);
    auto fail = [&](const std::string& message) { return lines.fail(error, message); };
    while (lines.next()) {
        toolio::WordReader words(lines.line());
        const std::string word(words.keyword());
        // Fetched anew for each line because push_back below may move the objects and leave an
        // older pointer dangling.
        Object* last = scene.objects.empty() ? nullptr : &scene.objects.back();
        if (word == "frames") {
            if (!words.read(&scene.firstFrame, &scene.lastFrame)) return fail("frames FIRST LAST");
        } else if (word == "fps") {
            if (!words.read(&scene.framesPerSecond)) return fail("fps N");
        } else if (word == "step") {
            if (!words.read(&scene.frameStep)) return fail("step N");
        } else if (word == "object" || word == "null") {
            Object o;
            o.null = word == "null";
            if (!words.read(&o.name)) return fail(word + " NAME");
            scene.objects.push_back(o);
        } else if (!last) {
            // This test sits after the scene-wide statements and before the per-object ones, so
            // the branches below can use last without a null check.
            return fail("'" + word + "' before any object");
        } else if (word == "parent") {
            if (!words.read(&last->parent)) return fail("parent N");
        } else if (word == "pivot") {
            if (!words.read(&last->pivot[0], &last->pivot[1], &last->pivot[2]))
                return fail("pivot X Y Z");
            last->hasPivot = true;
        } else if (word == "key") {
            Key k;
            if (!words.read(&k.frame, &k.x, &k.y, &k.z, &k.heading, &k.pitch, &k.bank))
                return fail("key FRAME X Y Z HEADING PITCH BANK");
            // Keys stay in the order of their lines; nothing sorts them by frame.
            last->keys.push_back(k);
        } else if (word == "keycount") {
            if (!words.read(&last->keyCount)) return fail("keycount N");
        } else {
            return fail("unknown statement '" + word + "'");
        }
    }
    return true;
}

}  // namespace lwswriter
