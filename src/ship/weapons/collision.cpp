/*
 * Works out how two touching bodies bounce and hands each ship its velocity change.
 * collisionResponse and collisionResponseObject describe both sides as bodies in world space,
 * collisionElastic solves the bounce there and returns each change in that body's own frame, and
 * applyChange writes it into the ship's motion vectors. Positions are left as they are, and the
 * caller gets the size of each change through the impact pointers, which may be null.
 */
#include "ship/weapons/collision.h"

#include <algorithm>
#include <cmath>

#include "engine3d/object.h"
#include "ship/core/ship.h"
#include "ship/hooks.h"
#include "space/world/objmgr.h"

namespace {

constexpr double kHalfPi = 1.57079632679489661923;

struct Body {
    Vector3d position;
    Vector3d velocity;  // world
    Matrix3d matrix;
    double radius;
    double mass;
};

// Without an object the body rests at the origin with an identity frame. localVelocity is in the
// object's own frame and is turned into the world here, because the solver needs both bodies in
// one frame.
Body bodyOf(const Object3D* o, double radius, double mass) {
    Body b{};
    b.matrix = o ? Matrix3d(o->orientation.m) : Matrix3d().SetIdentity();
    if (o) {
        b.position = Vector3d(o->position.x, o->position.y, o->position.z);
        b.velocity =
            b.matrix * Vector3d(o->localVelocity.x, o->localVelocity.y, o->localVelocity.z);
    }
    b.radius = radius;
    b.mass = mass;
    return b;
}

// Stays in the ship's own frame, unlike the velocity in bodyOf, because applyChange takes its
// change in that frame.
Vector3d storedVelocity(const ShipRecord* ship) {
    const Object3D* o = ship->object;
    return o ? Vector3d(o->localVelocity.x, o->localVelocity.y, o->localVelocity.z) : Vector3d();
}

bool immovable(ShipRecord* ship) { return shipAiHooks().shipImmovable(ship) != 0; }

// The ship's motion applies the collision velocity; the last change is
// kept beside it.
void applyChange(ShipRecord* ship, const Vector3d& change) {
    for (int i = 0; i < 3; ++i) {
        ship->motionA[i] = static_cast<float>(change[i]);
        // Two collisions of 3 and then 2 along one axis leave 2 in motionA but add 5 to motionB.
        ship->motionB[i] += static_cast<float>(change[i]);
    }
}

}  // namespace

void collisionElastic(const Vector3d& positionA, const Vector3d& velocityA, const Matrix3d& matrixA,
                      double /*radiusA*/, double massA, const Vector3d& positionB,
                      const Vector3d& velocityB, const Matrix3d& matrixB, double /*radiusB*/,
                      double massB, Vector3d* changeA, Vector3d* changeB) {
    *changeA = Vector3d();
    *changeB = Vector3d();
    const double total = massA + massB;
    // The negated test also turns away a total that is not a number, before the division below.
    if (!(total > 0.0)) return;
    const Vector3d centre = (velocityA * massA + velocityB * massB) / total;
    Vector3d n = positionB - positionA;
    if (n.Normalize() == 0.0) return;  // coincident centres
    // Seen from the centre of mass the two directions are opposite, and turning both about the
    // same axis keeps them so.
    Vector3d uA = velocityA - centre, uB = velocityB - centre;
    const double sA = uA.Normalize(), sB = uB.Normalize();
    if (n.Dot(uA) <= 0.0) return;  // A does not close on B
    // The plane of n and uA gives the turning axis; head-on that plane is
    // not defined and there is no turn: the velocities just reverse.
    Vector3d p = uA - n * n.Dot(uA);
    double alpha = 0.0;
    Vector3d turnedA = uA, turnedB = uB;
    if (p.Normalize() > 0.0) {
        const Vector3d axis = Vector3d::Cross(n, p);
        // alpha is the angle between the approach and the line of centres; turning back by twice
        // that angle flips the sideways part of the direction.
        alpha = std::min(SafeAcos(n.Dot(uA)), kHalfPi);
        turnedA = RotateAboutAxis(uA, axis, -2.0 * alpha);
        turnedB = RotateAboutAxis(uB, axis, -2.0 * alpha);
    }
    const double energy = 0.5 * (massB * sB * sB + massA * sA * sA);
    if (!(energy > 0.0)) return;
    // At 45 degrees alpha / kHalfPi is 0.5, so a quarter of the energy goes and both speeds shrink
    // by the root of 0.75, about 0.87.
    const double kept = energy - (alpha / kHalfPi) * 0.5 * energy;
    const double f = std::sqrt(kept / energy);
    // A takes B's turned direction, the opposite of its own, at A's own reduced speed, so it
    // leaves B while its sideways motion carries on.
    const Vector3d newA = turnedB * (f * sA) + centre;
    const Vector3d newB = turnedA * (f * sB) + centre;
    *changeA = matrixA.TransposeTimes(newA - velocityA);
    *changeB = matrixB.TransposeTimes(newB - velocityB);
}

void collisionResponse(ShipRecord* a, ShipRecord* b, double* impactA, double* impactB) {
    Vector3d changeA, changeB;
    // Both agents are fetched (and made) before either is asked.
    const bool fixedA = immovable(a), fixedB = immovable(b);
    if (fixedA) {
        // Taking away twice the velocity reverses it: 10 forward gets a change of -20 and ends at
        // -10. A's change stays zero.
        changeB = storedVelocity(b) * -2.0;
    } else if (fixedB) {
        changeA = storedVelocity(a) * -2.0;
    } else {
        const double rA = a->radius, rB = b->radius;
        const Body A = bodyOf(a->object, rA, rA * rA * rA);
        const Body B = bodyOf(b->object, rB, rB * rB * rB);
        collisionElastic(A.position, A.velocity, A.matrix, A.radius, A.mass, B.position, B.velocity,
                         B.matrix, B.radius, B.mass, &changeA, &changeB);
    }
    applyChange(a, changeA);
    applyChange(b, changeB);
    if (impactA) *impactA = changeA.Length();
    if (impactB) *impactB = changeB.Length();
}

void collisionResponseObject(ShipRecord* ship, SpaceObject* object, double* impact) {
    const Object3D* o = objmgrGetObject3D(object);
    const double r = ship->radius;
    const double R = o ? o->radius : 0.0;
    // The floor of 1 keeps a tiny or missing radius from giving a zero mass. The other body's
    // change is worked out too but dropped.
    const Body A = bodyOf(ship->object, r, std::max(r * r * r, 1.0));
    const Body B = bodyOf(o, R, std::max(R * R * R, 1.0));
    Vector3d changeA, changeB;
    collisionElastic(A.position, A.velocity, A.matrix, A.radius, A.mass, B.position, B.velocity,
                     B.matrix, B.radius, B.mass, &changeA, &changeB);
    applyChange(ship, changeA);
    if (impact) *impact = changeA.Length();
}
