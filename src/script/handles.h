// Script handles of ships and space objects: the numbers scripts use to
// name them, never their addresses.
// STAND-IN until the script library's ship interface is built: handles are
// handed out in order and remembered in a table. Listed under "Stand-ins"
// in docs/ARCHITECTURE.md.
#pragma once

#include "host/types.h"

using ScriptHandle = i32;
constexpr int kScriptHandleShip = 1;
constexpr int kScriptHandleObject = 2;

ScriptHandle interpretNewHandle(void* pointer, int kind);
void interpretFreeHandle(void* pointer, int kind);
// 0 when the thing has no handle.
ScriptHandle interpretGetHandle(const void* pointer);
void* interpretHandlePointer(ScriptHandle handle, int kind);
void interpretHandlesReset();
