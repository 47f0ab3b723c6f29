// The frame's event loop: every system event of this frame becomes console
// text (or goes to the empty client), the loopback queues are drained, and
// server packets are handed to the server, timed under `com_speeds` 3. Part
// of the spine: it calls the network and the server.
#include "common/common.h"
#include "network/msg.h"
#include "network/net_ip.h"
#include "platform/sys_public.h"
#include "server/server.h"

// The runtime's cvar records (null before Com_Init creates them, read as 0):
// a packet reads them without a look-up by name.
static int Com_CvarInteger(const cvar_s *cvar) { return cvar ? cvar->integer : 0; }

static void Com_TimedServerPacket(netadr_s *from, msg_s *buf) {
    int speeds = Com_CvarInteger(comCvars.speeds);
    int t1 = speeds ? Sys_Milliseconds() : 0;
    SV_PacketEvent(*from, buf);
    if (speeds) {
        int t2 = Sys_Milliseconds();
        if (speeds == 3) Com_Printf("SV_PacketEvent time: %i\n", t2 - t1);
    }
}

void Com_RunAndTimeServerPacket(netadr_s *evFrom, msg_s *buf) { Com_TimedServerPacket(evFrom, buf); }

// Hands every packet waiting in the loopback queues to its side: the empty
// client, and the server while one runs (dropped otherwise).
static void Com_DrainLoopback(msg_s *buf) {
    netadr_s from;
    while (NET_GetLoopPacket(NS_CLIENT, &from, buf)) CL_PacketEvent(&from, buf);
    while (NET_GetLoopPacket(NS_SERVER, &from, buf)) {
        if (Com_CvarInteger(comCvars.sv_running)) Com_RunAndTimeServerPacket(&from, buf);
    }
}

int Com_EventLoop(void) {
    byte bufData[0xC000];
    msg_s buf;
    MSG_Init(&buf, bufData, sizeof(bufData));
    for (;;) {
        sysEvent_s ev = Com_GetEvent();
        switch (ev.type) {
        case SEV_NONE:
            Com_DrainLoopback(&buf);
            return ev.time;
        case SEV_KEY:
            CL_KeyEvent(ev.value, ev.value2, (unsigned)ev.time);
            break;
        case SEV_CHAR:
            CL_CharEvent(ev.value);
            break;
        case SEV_MOUSE:
            CL_MouseEvent(ev.value, ev.value2, ev.time);
            break;
        case SEV_JOYSTICK_AXIS:
            CL_JoystickEvent(ev.value, ev.value2, ev.time);
            break;
        case SEV_CONSOLE: {
            const char *text = (const char *)ev.ptr;
            if (text) {
                if (text[0] == '/' || text[0] == '\\') text++;
                Cbuf_AddText(text);
            }
            Cbuf_AddText("\n");
            break;
        }
        default:
            Com_Error(ERROR_FATAL, "Com_EventLoop: bad event type %i", ev.type);
        }
        if (ev.ptr) Z_Free(ev.ptr);
    }
}
