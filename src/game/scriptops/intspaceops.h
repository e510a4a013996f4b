// The space operations of the scripts: creating and finding space objects,
// suns and planets, star-system names, space's fog colour; placing ships
// and objects in a star system or at one of its bodies; warp destinations,
// warps and their script procedures, warp arrival points; and the scripts'
// own list of system names.
//
// Warp-destination references are entries of a checked table, numbered from
// 1, each holding a copy of a destination: a script's integer is only ever
// looked up in it, so 0 and any number without an entry name none.
#pragma once

#include "host/types.h"

struct WarpDestination;

void intspaceopsRegisterOperations();

// Enters a copy of the destination in the reference table; its reference.
i32 intspaceopsAddWarpReference(const WarpDestination& destination);
// The destination a reference names, or null.
const WarpDestination* intspaceopsWarpReference(i32 reference);

// The scripts' system-name list (the four list operations), for tests.
int intspaceopsSystemNameCount();

// Empties the reference table and the system-name list.
void intspaceopsReset();
