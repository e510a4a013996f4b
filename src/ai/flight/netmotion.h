// The network motion record: a ship flown on another machine arrives as
// periodic state packets. Its agent keeps the last state received in a
// record, dead-reckoned on every AI step; the ship's own motion step
// (ai/flight/motion.h) is then pulled towards the record, with the weights
// 1/n, 1/(n - 1) ... up to 1 over the first steps after a packet (n the
// blend start, SetNetMotionStamp), after which the record's state is taken
// whole. While the record exists the ship counts as controlled.
//
// Packets are untrusted: one that carries a value that is not finite is
// refused with a debug line and changes nothing; the record goes on
// dead-reckoning. Between packets the record's angular velocity keeps the
// value received, held to the ship's MaxAngularVelocity.
#pragma once

#include "aimath/vector3d.h"
#include "host/types.h"

struct ShipRecord;

// The state of a ship driven over the network (its agent owns it).
struct NetMotionRecord {
    // The ship's present state: the 3D object's position, local velocity,
    // local acceleration and orientation, the ship's angular velocity; the
    // extra vector zero and the blend count the blend start. A ship without
    // a 3D object gives a state at rest at the origin, unturned.
    explicit NetMotionRecord(const ShipRecord* ship);
    // A packet's state, each three floats (the orientation as a rotation
    // vector); the blend begins again. The caller has checked the values.
    void Receive(const float position[3], const float velocity[3], const float acceleration[3],
                 const float rotation[3], const float angularVelocity[3], const float extra[3]);

    Vector3d position;
    Vector3d velocity;      // in the ship's axes
    Vector3d acceleration;  // in the ship's axes
    Matrix3d orientation;   // rows as the 3D object's
    Vector3d angularVelocity;
    Vector3d extra;  // received and kept, not used by the motion
    i32 blendCount = 1;
};

// The ship-level forms, each through the ship's agent (made on first use);
// nothing for a null ship.
// A new record from the ship's present state (a remote player's ship).
void ResetShipNetMotion(ShipRecord* ship);
// A packet of the ship: position, velocity, acceleration, orientation as a
// rotation vector, angular velocity and the extra vector. A ship without a
// record gets one from its state first. A value that is not finite refuses
// the whole packet ("ReceiveShipNetMotion: refused a value that is not
// finite for %s").
void ReceiveShipNetMotion(ShipRecord* ship, const float position[3], const float velocity[3],
                          const float acceleration[3], const float rotation[3],
                          const float angularVelocity[3], const float extra[3]);
// Deletes the record: the ship moves by its own commands again.
void FreeShipNetMotion(ShipRecord* ship);
// The blend start given to every record made or fed from now on (1 at
// first: each step takes the record whole). The network's start-up gives
// the frame time / 20000 ms, at least 3.
void SetNetMotionStamp(i32 stamp);
i32 GetNetMotionStamp();

// The blend start back to 1 (tests).
void netMotionReset();
