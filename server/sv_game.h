// The game module's binding and the calls into it.
#pragma once

#include "server/server.h"

void SV_InitGameProgs(void);
void SV_ShutdownGameProgs(void);
void GVM_RunFrame(int levelTime);
char *GVM_ClientConnect(int clientNum, kboolean firstTime, kboolean isBot);
void GVM_ClientBegin(int clientNum);
void GVM_ClientDisconnect(int clientNum);
