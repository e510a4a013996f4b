// Writers of ship definition files (".shp"), bridge-screen definition files
// and "ships/suborder.txt", and the class description that builds a whole
// ship class directory from one text.
//
// A ".shp" line is "Key: field:field:..." exactly as the reader splits it:
// the fields are written as given (trailing blanks stay), lists inside a
// field use ','.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shipwriter {

// "a,b,c".
std::string list(const std::vector<std::string>& names);
// "r,g,b" of three numbers.
std::string colour(float r, float g, float b);

// A Resource line; the setters chain.
struct ShpResource {
    explicit ShpResource(std::string resourceName) : name(std::move(resourceName)) {}
    ShpResource& under(const std::string& parentName) {
        parent = parentName;
        return *this;
    }
    ShpResource& behaviours(const std::string& actName, const std::string& useName,
                            const std::string& damageName = "default",
                            const std::string& repairName = "default") {
        act = actName;
        use = useName;
        damage = damageName;
        repair = repairName;
        return *this;
    }
    ShpResource& repairStep(int ms) {
        repairTime = ms;
        return *this;
    }
    ShpResource& power(int units) {
        capacity = units;
        return *this;
    }
    ShpResource& off() {
        on = false;
        return *this;
    }
    ShpResource& withScene(const std::string& file) {
        scene = file;
        return *this;
    }

    std::string name;
    std::string parent;  // empty for a top-level resource
    std::string act = "actLife";
    std::string use = "useLife";
    std::string damage = "default";
    std::string repair = "default";
    int repairTime = 1000;
    int capacity = 100;
    bool on = true;
    std::string scene;  // empty for none
};

// A System line; the setters chain.
struct ShpSystem {
    explicit ShpSystem(std::string systemName) : name(std::move(systemName)) {}
    ShpSystem& points(int damagePoints) {
        capacity = damagePoints;
        return *this;
    }
    ShpSystem& behaviours(const std::string& stationName, const std::string& damageName,
                          const std::string& repairName) {
        station = stationName;
        damage = damageName;
        repair = repairName;
        return *this;
    }
    ShpSystem& repairStep(int ms) {
        repairTime = ms;
        return *this;
    }
    ShpSystem& nameList(const std::vector<std::string>& list) {
        names = list;
        return *this;
    }

    std::string name;
    int capacity = 10;
    std::string station = "doEng";
    std::string damage = "default";
    std::string repair = "default";
    int repairTime = 1000;
    std::vector<std::string> names;  // the optional list in parentheses
};

class ShpFile {
public:
    // "Key: f1:f2:..."; with no fields "Key:".
    ShpFile& line(const std::string& key, const std::vector<std::string>& fields);
    // "Key: value".
    ShpFile& value(const std::string& key, const std::string& text) {
        return line(key, std::vector<std::string>{text});
    }
    ShpFile& comment(const std::string& text);
    // A line as it stands (damaged files).
    ShpFile& raw(const std::string& text);

    ShpFile& generator(const std::string& name, int output, int slots);
    ShpFile& resource(const ShpResource& r);
    ShpFile& system(const ShpSystem& s);
    // Primary (connected) or Secondary link of `maximum` to the resource;
    // starred writes '*' before the maximum.
    ShpFile& link(bool primary, int maximum, const std::string& resource, bool starred = false);
    ShpFile& deathCondition(const std::vector<std::string>& names);
    ShpFile& radarSection(const std::string& picture, const std::vector<std::string>& parts,
                          const std::string& on = "");

    std::string text() const { return text_; }

private:
    std::string text_;
};

// A bridge-screen definition file: one word and its arguments a line.
class ScreenFile {
public:
    struct Rect {
        int x, y, width, height;
    };
    ScreenFile& background(const std::string& picture);
    ScreenFile& region(const std::string& name, const std::vector<int>& points,
                       const std::string& text1, const std::string& text2, int value);
    ScreenFile& view3d(Rect rect, const std::string& name);
    ScreenFile& interface(const std::string& name, int kind, Rect rect, const std::string& frame);
    // The mode words: "radar name n p1,...,p6", "alert name x a,b,c", ...;
    // `number` is the n (or the unused x), pictures joined with ','.
    ScreenFile& modes(const std::string& word, const std::string& name, int number,
                      const std::vector<std::string>& pictures = {});
    ScreenFile& bridgeAnim(const std::string& group, int x, int y, const std::string& file);
    ScreenFile& addBridgeAnim(const std::string& group, const std::string& file);
    ScreenFile& anim(Rect rect, const std::string& file);
    ScreenFile& raw(const std::string& text);

    std::string text() const { return text_; }

private:
    std::string text_;
};

// "ships/suborder.txt": a name alone, or "name: kind".
struct SuborderEntry {
    std::string name;
    std::string kind;  // empty: the name alone
};
std::string writeSuborder(const std::vector<SuborderEntry>& entries);

// The class description: blocks that each become one file of the game
// directory, ended by "end" on a line of its own; '#' lines outside blocks
// are comments.
//   class DIR              the class directory under "ships"
//   ship NAME              ships/DIR/NAME.shp, its lines as written
//   screen NAME            screens/NAME.sdf, its lines as written
//   dmg NAME               ships/DIR/NAME.dmg, from the dmg description
//   suborder               ships/suborder.txt, its lines as written
//   model PATH             ships/DIR/PATH, a LightWave object from the
//                          object writer's description (lwobtool)
//   shield [PATH]          the same (shield.lwb by default) and its
//                          neighbour file (".sld") beside it
//   scene PATH             ships/DIR/PATH, a scene from the scene writer's
//                          description (lwstool)
// The files, with paths relative to the game directory, or an error.
std::vector<std::pair<std::string, std::string>> parseClassDescription(std::string_view text,
                                                                       std::string* error);

}  // namespace shipwriter
