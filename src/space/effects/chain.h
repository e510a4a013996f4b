// Positions held in the frame of an object of a tree, carried to world
// space through the chain of parents (explosions, particles).
#pragma once

#include "engine3d/math3d.h"

struct Object3D;

// p in the frame of `attached`: (p - pivot) turned by the object's matrix
// plus its position, for each object from `attached` up the parent links
// until `root`, then once for `root`. Without `attached`, p as it is.
Point3D chainToWorld(Point3D p, const Object3D* attached, const Object3D* root);
// A direction: the matrices only.
Point3D chainDirectionToWorld(Point3D v, const Object3D* attached, const Object3D* root);
