#include "net/netplayers.h"

#include <string>

#include "net/netstandin.h"

void networkDoCallback(int event, const char* text) {
    netStandInRecord("networkDoCallback " + std::to_string(event) + " " + (text ? text : ""));
}
void listenMESSAGE(const u8*, int) { netStandInRecord("listenMESSAGE"); }
void listenSCRIPT_DATA(const u8*, int) { netStandInRecord("listenSCRIPT_DATA"); }
void listenOPTIONS(const u8*, int) { netStandInRecord("listenOPTIONS"); }
void sendMESSAGE(const void*) { netStandInRecord("sendMESSAGE"); }
void sendSCRIPT_DATA(const void*) { netStandInRecord("sendSCRIPT_DATA"); }
void sendOPTIONS(const void*) { netStandInRecord("sendOPTIONS"); }
