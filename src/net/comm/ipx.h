// The IPX driver over the host's datagram network (host/netport.h). One
// packet travels per datagram behind a six-byte header (little-endian: a
// u32 sequence number the receiver ignores, a u16 payload length of 0 to
// 512). Received datagrams wait in a ring of 64 entries; a receive call
// first moves what the port holds into the ring (the rest stays in the
// port while the ring is full), then hands out one packet.
#pragma once

#include "host/netport.h"
#include "net/comm/comm.h"

constexpr u16 kIpxDefaultSocket = 25670;
constexpr int kIpxRingEntries = 64;
constexpr int kIpxEntryBytes = 520;
constexpr int kIpxHeaderBytes = 6;

int ipxInit();
int ipxExit();
int ipxConnect();
int ipxDisconnect();
int ipxSend(const CommAddress* address, const u8* data, int* length);
int ipxReceive(u8* buffer, int* length);
int ipxFlush();
int ipxIsOpen();
// The machine's own address: network number, node, socket number.
int ipxGetAddress(CommAddress* address);
// The address the packet handed out last came from.
int ipxGetSender(CommAddress* address);
// The COMM code of a failure of the network.
int ipxMapError(host::NetStatus status);

// The driver's state for one link. The driver keeps one of its own; a
// program that plays several machines in one process gives each its own
// through a COMM context (comm.h). Destroying a state gives its port back.
struct IpxState;
IpxState* ipxCreateState();
void ipxDestroyState(IpxState* state);
// Makes the state current (null: the driver's own).
void ipxUseState(IpxState* state);

// The driver's own state back to the start, and current.
void ipxReset();
