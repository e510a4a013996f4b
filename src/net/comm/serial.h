// The serial-cable driver: frames with byte-sum checks over a null-modem
// cable on a host serial port.
#pragma once

#include "net/comm/comm.h"

int serialInit();
int serialExit();
int serialOpenPort();
int SerialDisconnect();
int serialSend(const CommAddress* address, const u8* data, int* length);
int serialReceive(u8* buffer, int* length);
int serialFlush();
int serialIsConnected();
int serialMapError(int status);

// The settings with the port's defaults applied: port 0 means 2, address
// and interrupt 0 the port's own, baud rate 0 means 19200. False for a
// port number above 4.
struct SerialPortSettings {
    u32 port, address, irq, baud;
};
bool serialApplyDefaults(const CommSettings& settings, SerialPortSettings* out);

// The driver's state for one link (see IpxState in ipx.h).
struct SerialState;
SerialState* serialCreateState();
void serialDestroyState(SerialState* state);
void serialUseState(SerialState* state);

// The driver's own state back to the start, and current.
void serialReset();
