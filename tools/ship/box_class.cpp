/*
 * Composes the text description of a boxy ship class. Both public functions share definition and
 * damageAreas, so a variant differs from the class in its name and extra lines;
 * boxClassDescription alone adds the models, scene and shield. The pieces refer to each other by
 * name and position, so they have to change together.
 */
#include "box_class.h"

#include "def_writer.h"

namespace shipwriter {

namespace {

// definition goes through this list twice, so a name added here gets both a resource under Shields
// and a link.
const char* const kSections[] = {"ShieldFore", "ShieldAft", "ShieldStarboard",
                                 "ShieldPort", "ShieldTop", "ShieldBottom"};

std::string definition(const std::string& extraShp) {
    ShpFile f;
    f.value("Name", "Boxer").value("Class", "Boxer");
    f.generator("Main", 100000, 32);
    f.resource(ShpResource("Hull").power(0));
    f.resource(ShpResource("Hull Body").under("Hull").power(0));
    f.resource(ShpResource("Impulse").behaviours("actImpulse", "useImpulse"));
    f.resource(ShpResource("Shields").behaviours("actShields", "useShields"));
    for (const char* s : kSections) f.resource(ShpResource(s).under("Shields"));
    f.resource(ShpResource("Zeltors").behaviours("actZeltors", "useZeltors"));
    f.resource(ShpResource("Photons").behaviours("actPhotons", "usePhotons"));
    for (const char* w : {"Zeltors 1", "Zeltors 2"})
        f.resource(ShpResource(w).under("Zeltors").behaviours("actZeltors", "useZeltors"));
    for (const char* w : {"Photons 1", "Photons 2"})
        f.resource(ShpResource(w).under("Photons").behaviours("actPhotons", "usePhotons"));
    f.system(ShpSystem("Engineering"));
    // With the loop over kSections this makes 8 + 6 = 14 links; Hull and Hull Body get none.
    for (const char* r : {"Impulse", "Shields", "Zeltors", "Photons", "Zeltors 1", "Zeltors 2",
                          "Photons 1", "Photons 2"})
        f.link(true, 200, r);
    for (const char* r : kSections) f.link(true, 200, r);
    f.value("PrimaryDamage", "40").value("SecondaryDamage", "25");
    f.line("Animation", {"default", "box_main"});
    f.line("Range", {"high", "0"});
    f.deathCondition({"Hull"});
    // The callers append the closing end straight after this text, so a non-empty extraShp has to
    // finish with a newline.
    return f.text() + extraShp;
}

// Area 1 the hull's body, 2 the first bank, 3 engineering, 4 the shields.
// The hull's six faces are the body; the pod's six faces go two each to the
// first bank, engineering and the shields; its eight markers to none.
std::string damageAreas(const std::string& name) {
    // Areas count from 1 in the order of their lines, so moving one renumbers the part lists.
    // Adding a marker to the pod changes the 8 in 8*0.
    return "dmg " + name +
           "\narea Hull Body\narea Zeltors 1\narea | Engineering\narea Shields\n"
           "part 0 6*1\npart 1 2*2 2*3 2*4 8*0\nend\n";
}

}  // namespace

std::string boxVariantDescription(const std::string& name, const std::string& extraShp) {
    return "class box\nship " + name + "\n" + definition(extraShp) + "end\n" + damageAreas(name);
}

std::string boxClassDescription(const std::string& extraShp) {
    // A mount points from its Start marker to its Dir marker: photon tube 2 goes from -2 0 5 to -3
    // 0 5, a step of -1 sideways.
    return "class box\nship box\n" + definition(extraShp) + "end\n" + damageAreas("box") +
           "model high/obj/hull.lwo\nbox Hull 0 0 0 40 20 60\nend\n"
           "model high/obj/pod.lwo\n"
           "box Pod 0 0 0 10 4 10\n"
           "marker \"ZeltorStart 1\" 4 0 5\nmarker \"ZeltorDir 1\" 4 0 6\n"
           "marker \"ZeltorStart 2\" -4 0 -5\nmarker \"ZeltorDir 2\" -4 0 -6\n"
           "marker \"PhotonStart 1\" 2 0 5\nmarker \"PhotonDir 1\" 2 0 6\n"
           "marker \"PhotonStart 2\" -2 0 5\nmarker \"PhotonDir 2\" -3 0 5\n"
           "end\n"
           // The pod sits on top of the hull, 12 up.
           "scene high/box_main.lws\nframes 0 0\nobject hull.lwo\nkey 0 0 0 0 0 0 0\n"
           "object pod.lwo\nparent 1\nkey 0 0 12 0 0 0 0\nend\n"
           "shield\nshield 30 20 40 12 8\nend\n";
}

}  // namespace shipwriter
