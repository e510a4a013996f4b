#include "net/netmisc.h"

void netmiscMuteMusic() {}
void netmiscEndOptions() {}
