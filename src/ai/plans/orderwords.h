// The order words of a ship's agent (ShipOrderWord, which the agent's
// HandleOrder reaches through ShipAgentHooks, and RShipIA::FollowPatternWord,
// declared with the agent in ai/flight/shipagent.h) and the places of the
// follow-pattern words.
//
// A word is matched without regard to case against the known words in a
// fixed order, the first equal one taken. Its argument must be of the form
// the word needs: a ship word a ship of kind 0; an object word a space
// object of any kind (scripts send objects as kind 0) but never a ship; a
// point, integer, double or text of its own kind and not null. Anything
// else is refused silently with 0 and changes nothing.
#pragma once

#include "aimath/vector3d.h"

class AIArgument;
class RShipIA;

// The word matched without regard to case, the argument checked (a refusal
// prints nothing and returns 0), then an order method of the agent or an
// inline action. 1 when an order method took the order or for "AvoidShip",
// "AvoidShipDist" and "ClearAvoidShip"; 0 for the other inline words, every
// follow-pattern word, an unknown word and a refusal.
int ShipOrderWord(RShipIA& agent, const char* word, const AIArgument& argument);

// The 24 directions "tl" ... "bra" ("t" or "b", then "l" or "r", then "f"
// or "a", naming at least one of the first two), compared without regard
// to case: the offset in the leader's frame (x right, y up, z forward) for
// the distance d. "f" adds 2d forward and draws the four diagonal corners
// in to 0.7d; "a" adds 2d aft. False for any other word.
bool FollowPatternOffset(const char* direction, double d, Vector3d& offset);
