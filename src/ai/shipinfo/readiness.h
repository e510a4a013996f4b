// Whether a beam bank or photon tube can fire now and how long its
// recharge still takes. A mount is backed by its ship's weapon resource
// (primary for banks, secondary for tubes) or, when that resource has
// sub-resources, by the sub-resource of the mount's index. Reads only.
// Times are whole milliseconds.
#pragma once

struct ShipRecord;
struct ShipResource;

// The mount's resource: the weapon resource itself for any index when it
// has no sub-resources, else its sub-resource i (none outside the list);
// none without a ship or a weapon resource.
ShipResource* ZeltorBankResource(const ShipRecord* ship, int bank);
ShipResource* PhotonTubeResource(const ShipRecord* ship, int tube);

// 1 when the mount can fire now. msLeft: -1 for a mount whose resource is
// missing, destroyed or off; the recharge time left rounded up while it
// recharges (0.3 ms left gives 1, not ready); else 0. Ready exactly at 0.
int ZeltorBankReady(const ShipRecord* ship, int bank, int& msLeft);
int PhotonTubeReady(const ShipRecord* ship, int tube, int& msLeft);
int IsZeltorBankReady(const ShipRecord* ship, int bank);
int IsPhotonTubeReady(const ShipRecord* ship, int tube);

// 1 when some forward mount is ready (aft mounts do not count).
int AnyForwardZeltorBankReady(const ShipRecord* ship);
int AnyForwardPhotonTubeReady(const ShipRecord* ship);

// Milliseconds until some mount is ready: 0 as soon as one is ready, else
// the smallest positive time left, else (every mount off, destroyed or
// missing, or no mounts) 1000. 0 without a ship.
int ZeltorRechargeLeft(const ShipRecord* ship);
int PhotonRechargeLeft(const ShipRecord* ship);
