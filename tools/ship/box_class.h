// The ship class "box", which the attack-point tests and benchmark
// analyse: a boxy hull part with a weapons pod hanging under it in the
// model (12 above the hull's centre), the pod holding two beam banks (0
// forward, 1 aft) and two photon tubes (0 forward, 1 pointing sideways);
// resources "Hull" with its sub-resource "Hull Body", "Impulse", "Shields"
// with its six sections and a shield model, the weapons with a
// sub-resource per mount (PrimaryDamage 40, SecondaryDamage 25), the
// system "Engineering", and damage areas: the hull's six faces are "Hull
// Body", the pod's six faces go two each to "Zeltors 1", "Engineering"
// and "Shields".
#pragma once

#include <string>

namespace shipwriter {

// The class description (parseClassDescription); `extraShp` lines are
// added to the definition "box".
std::string boxClassDescription(const std::string& extraShp = "");
// A further definition NAME of the class, to be written after the class:
// "NAME.shp" (the definition "box" with `extraShp` lines added) and its
// damage file, over the class's models, scene and shield.
std::string boxVariantDescription(const std::string& name, const std::string& extraShp = "");

}  // namespace shipwriter
