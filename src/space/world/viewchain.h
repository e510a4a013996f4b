// The view chain and positional sound: the root of the current view's
// camera chain, whether an object carries the camera, sounds heard from a
// place in space.
// Stand-in until the module is built: viewContains gives 0. Listed under
// "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

struct Object3D;

int viewContains(const Object3D* object);
