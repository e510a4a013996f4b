// The modem driver: frames with CRC-16 checks over a modem line on a host
// serial port, with the modem's command dialogue to dial, or to wait for
// a call and answer it.
#pragma once

#include "net/comm/comm.h"

int modemInit();
int modemExit();
int modemOpenPort();
int modemDisconnect();
int modemSend(const CommAddress* address, const u8* data, int* length);
int modemReceive(u8* buffer, int* length);
int modemFlush();
// The status entry: nonzero once connected and while the carrier stays.
int modemPollConnect();
int modemMapError(int status);
// Whether the modem answers "AT" within 5000 ms.
bool modemCheck();

// The driver's state for one link (see IpxState in ipx.h).
struct ModemState;
ModemState* modemCreateState();
void modemDestroyState(ModemState* state);
void modemUseState(ModemState* state);

// The driver's own state back to the start, and current.
void modemReset();
