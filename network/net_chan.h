// The netchan: sequenced channels with drop counting, port-translation
// numbers and fragmenting.
#pragma once

#include "network/net_ip.h"

void Netchan_Init(int qport);
