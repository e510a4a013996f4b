/*
 * Builds the text of the definition files and turns a class description into a list of paths with
 * their contents. The chained builder calls format one line each and append it to the object's own
 * text, so the order of calls is the order of lines. The class description takes another path:
 * each block is collected as plain text, then either kept as it is or run through the parser and
 * encoder for its keyword. Nothing is written to disk here; the caller gets the finished contents.
 */
#include "def_writer.h"

#include <cstdio>

#include "common/line_reader.h"
#include "lwob/lwob_writer.h"
#include "lws/lws_writer.h"
#include "ship_writer.h"
#include "sld/sld_writer.h"

namespace shipwriter {

namespace {

std::string number(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}

// The separator goes before each item but the first, so one item has none and an empty vector
// gives an empty string.
std::string join(const std::vector<std::string>& fields, const char* separator) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) out += separator;
        out += fields[i];
    }
    return out;
}

// Ends without a separator because the callers differ: view3d and interface go on with a comma,
// anim with a blank.
std::string rect(const ScreenFile::Rect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
           std::to_string(r.height);
}

}  // namespace

std::string list(const std::vector<std::string>& names) { return join(names, ","); }

std::string colour(float r, float g, float b) {
    return number(r) + "," + number(g) + "," + number(b);
}

// Key "K" with fields a and b gives "K: a:b". Fields are not escaped, so a ':' inside one reads as
// a field boundary. No fields gives "K:", while a single empty field gives "K: " with the blank.
ShpFile& ShpFile::line(const std::string& key, const std::vector<std::string>& fields) {
    text_ += key + ":";
    if (!fields.empty()) text_ += " " + join(fields, ":");
    text_ += "\n";
    return *this;
}

ShpFile& ShpFile::comment(const std::string& text) { return raw("# " + text); }

// Adds the newline itself, so text that already ends in one leaves an empty line behind it.
ShpFile& ShpFile::raw(const std::string& text) {
    text_ += text + "\n";
    return *this;
}

// The fourth field is fixed at 0 and cannot be set by the caller.
ShpFile& ShpFile::generator(const std::string& name, int output, int slots) {
    return line("Generator", {name, std::to_string(output), std::to_string(slots), "0"});
}

// Fields are positional. A resource x under y with the default values gives "Resource:
// x(y):actLife:useLife:default:default:1000:100:on".
ShpFile& ShpFile::resource(const ShpResource& r) {
    std::vector<std::string> fields = {r.parent.empty() ? r.name : r.name + "(" + r.parent + ")",
                                       r.act,
                                       r.use,
                                       r.damage,
                                       r.repair,
                                       std::to_string(r.repairTime),
                                       std::to_string(r.capacity),
                                       r.on ? "on" : "off"};
    // The scene is a ninth field, left out entirely when empty rather than written as an empty
    // field.
    if (!r.scene.empty()) fields.push_back(r.scene);
    return line("Resource", fields);
}

// The order differs from a Resource line: capacity comes second, before the behaviours. A system x
// with defaults gives "System: x:10:doEng:default:default:1000".
ShpFile& ShpFile::system(const ShpSystem& s) {
    std::vector<std::string> fields = {s.name,   std::to_string(s.capacity),  s.station, s.damage,
                                       s.repair, std::to_string(s.repairTime)};
    if (!s.names.empty()) fields.push_back("(" + join(s.names, ", ") + ")");
    return line("System", fields);
}

// The star joins the number in the same field: a starred primary link of 5 to x gives "Primary:
// *5:x".
ShpFile& ShpFile::link(bool primary, int maximum, const std::string& resource, bool starred) {
    return line(primary ? "Primary" : "Secondary",
                {(starred ? "*" : "") + std::to_string(maximum), resource});
}

ShpFile& ShpFile::deathCondition(const std::vector<std::string>& names) {
    return value("DeathCondition", "(" + join(names, ", ") + ")");
}

// The parts share one comma-separated field. With no parts that field stays empty but present, so
// `on` keeps its third place.
ShpFile& ShpFile::radarSection(const std::string& picture, const std::vector<std::string>& parts,
                               const std::string& on) {
    std::vector<std::string> fields = {picture, list(parts)};
    if (!on.empty()) fields.push_back(on);
    return line("RadarSection", fields);
}

ScreenFile& ScreenFile::raw(const std::string& text) {
    text_ += text + "\n";
    return *this;
}

ScreenFile& ScreenFile::background(const std::string& picture) {
    return raw("background " + picture);
}

// The points are a flat list joined with commas: points 1,2,3,4 with texts t and u and value 7
// give "region NAME 1,2,3,4 t u 7".
ScreenFile& ScreenFile::region(const std::string& name, const std::vector<int>& points,
                               const std::string& text1, const std::string& text2, int value) {
    std::vector<std::string> p;
    for (int v : points) p.push_back(std::to_string(v));
    return raw("region " + name + " " + list(p) + " " + text1 + " " + text2 + " " +
               std::to_string(value));
}

ScreenFile& ScreenFile::view3d(Rect r, const std::string& name) {
    return raw("3d " + rect(r) + "," + name);
}

ScreenFile& ScreenFile::interface(const std::string& name, int kind, Rect r,
                                  const std::string& frame) {
    return raw("interface " + name + " " + std::to_string(kind) + " " + rect(r) + "," + frame);
}

// Without pictures the line ends at the number, with no trailing blank.
ScreenFile& ScreenFile::modes(const std::string& word, const std::string& name, int number,
                              const std::vector<std::string>& pictures) {
    std::string text = word + " " + name + " " + std::to_string(number);
    if (!pictures.empty()) text += " " + list(pictures);
    return raw(text);
}

ScreenFile& ScreenFile::bridgeAnim(const std::string& group, int x, int y,
                                   const std::string& file) {
    return raw("bridgeanim " + group + "," + std::to_string(x) + "," + std::to_string(y) + "," +
               file);
}

ScreenFile& ScreenFile::addBridgeAnim(const std::string& group, const std::string& file) {
    return raw("addbridgeanim " + group + "," + file);
}

ScreenFile& ScreenFile::anim(Rect r, const std::string& file) {
    return raw("anim " + rect(r) + " " + file);
}

std::string writeSuborder(const std::vector<SuborderEntry>& entries) {
    std::string out;
    for (const SuborderEntry& e : entries)
        out += e.kind.empty() ? e.name + "\n" : e.name + ": " + e.kind + "\n";
    return out;
}

// Files come back in block order, and a path given twice appears twice. An empty result can also
// mean a description without blocks, so callers must test the error text to recognise failure.
std::vector<std::pair<std::string, std::string>> parseClassDescription(std::string_view text,
                                                                       std::string* error) {
    std::vector<std::pair<std::string, std::string>> files;
    error->clear();
    std::string classDir;
    toolio::LineReader lines(text, toolio::Comments::HashLine);
    // Records the message and returns an empty list, so one bad block discards the files gathered
    // before it.
    auto fail = [&](const std::string& what) {
        lines.fail(error, what);
        return std::vector<std::pair<std::string, std::string>>{};
    };
    while (lines.next()) {
        // Taking words[0] needs next() to stop only at lines that hold a word.
        const std::vector<std::string_view> words = toolio::splitWords(lines.line());
        const std::string keyword(words[0]);
        // A missing name becomes an empty string, which each branch below judges for itself; words
        // after the second are ignored.
        std::string name(words.size() > 1 ? words[1] : std::string_view());
        if (keyword == "class") {
            if (name.empty()) return fail("class without a directory");
            // The directory holds until the next class line. A class line has no body and no
            // "end", hence the jump past the block reading.
            classDir = name;
            continue;
        }
        std::string path;
        if (keyword == "ship" || keyword == "dmg") {
            // Without a directory the path would come out as "ships//NAME.shp".
            if (classDir.empty()) return fail(keyword + " before any class");
            if (name.empty()) return fail(keyword + " without a name");
            path = "ships/" + classDir + "/" + name + (keyword == "ship" ? ".shp" : ".dmg");
        } else if (keyword == "screen") {
            if (name.empty()) return fail("screen without a name");
            path = "screens/" + name + ".sdf";
        } else if (keyword == "suborder") {
            // The path is fixed, so this block needs neither a name nor a preceding class.
            path = "ships/suborder.txt";
        } else if (keyword == "model" || keyword == "scene" || keyword == "shield") {
            if (classDir.empty()) return fail(keyword + " before any class");
            // The default must be filled in before the check for an empty name, which then catches
            // just model and scene.
            if (name.empty() && keyword == "shield") name = "shield.lwb";
            if (name.empty()) return fail(keyword + " without a path");
            path = "ships/" + classDir + "/" + name;
        } else {
            return fail("unknown block " + keyword);
        }
        // The block's lines as they stand, up to "end" alone on a line.
        std::string body;
        // Tells a block closed by "end" from one where the text ran out.
        bool ended = false;
        while (lines.nextRaw()) {
            if (lines.line() == "end") {
                ended = true;
                break;
            }
            // The newline is put back on each line, so a body that isn't empty ends in one.
            body += std::string(lines.line()) + "\n";
        }
        if (!ended) return fail(keyword + " block without end");
        if (keyword == "dmg") {
            std::string dmgError;
            const DmgFile dmg = parseDmgDescription(body, &dmgError);
            if (!dmgError.empty()) return fail(dmgError);
            // From here on the description is replaced by the encoded file; ship, screen and
            // suborder bodies skip these branches and stay as written.
            body = writeDmg(dmg);
        } else if (keyword == "model" || keyword == "shield") {
            lwobwriter::Model model;
            std::string modelError;
            if (!lwobwriter::parseDescription(body, model, &modelError)) return fail(modelError);
            const std::vector<u8> bytes = lwobwriter::encode(model);
            // The string now carries binary data, zero bytes included, so its length counts and
            // not a terminator.
            body.assign(bytes.begin(), bytes.end());
            if (keyword == "shield") {
                // Derived from the same parsed model as the mesh, so the polygon indices in both
                // files agree.
                const std::vector<u8> sld = sldtool::encodeForModel(model);
                // "ships/D/shield.lwb" becomes "ships/D/shield.sld"; a path without a dot just
                // gets ".sld" appended.
                const std::string sldPath = path.substr(0, path.find_last_of('.')) + ".sld";
                // The neighbour file enters the list ahead of its mesh, which is added at the end
                // of the loop.
                files.emplace_back(sldPath, std::string(sld.begin(), sld.end()));
            }
        } else if (keyword == "scene") {
            lwswriter::Scene scene;
            std::string sceneError;
            if (!lwswriter::parseDescription(body, scene, &sceneError)) return fail(sceneError);
            body = lwswriter::encode(scene);
        }
        files.emplace_back(path, body);
    }
    return files;
}

}  // namespace shipwriter
