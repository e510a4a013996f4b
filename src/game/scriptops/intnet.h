// The network-play operations of the scripts: the start's synchronisation,
// the master and the players with their ships, slots and teams, robots and
// the ball, script data to other players, the script procedures of the
// network's five events, the mission options chosen before the start, and
// the billboard of named lines. All the work is the network layer's.
#pragma once

void intnetRegisterOperations();
