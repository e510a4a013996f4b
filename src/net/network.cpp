#include "net/network.h"

void networkInit() {}
void networkClose() {}
void playerData() {}
void networkFlushDamageQueue() {}
