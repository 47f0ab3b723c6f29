// The bot glue.
#include "server/sv_bot.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/k_math.h"
#include "server/sv_game.h"
#include "server/sv_stream.h"

// Joins the server to the bot library and to the game module's bot code. SV_BotInitBotLib
// allocates the debug polygons, fills a table of server functions for the library and keeps the
// exports it gets back in botlib_export; SV_BotInitCvars has to come first, since the polygon
// count is read from a cvar. Bots occupy ordinary client slots: SV_BotFrame runs the game's AI,
// which can poll reliable commands and snapshot entities here and send movement back through
// SV_BotUserCommand. The library's draw calls and BotDrawDebugPolygons share svBotDebug.
// SV_BotCalculatePaths works on the waypoints last handed to SV_BotWaypointReception.
botlib_export_s *botlib_export;
svBotDebug_s svBotDebug;

// Pointers into the game module's own records, so linking writes straight into its memory. Entries
// at gWPNum and beyond are left over from an earlier reception and must not be read.
static wpobject_s *gWPArray[MAX_WPARRAY_SIZE];
static int gWPNum;

// ---- cvars ----

void SV_BotInitCvars(void) {
    struct botCvar_s {
        const char *name;
        const char *value;
        uint32_t flags;
    };
    static const botCvar_s cvars[] = {
        {"bot_enable", "1", 0},
        {"bot_developer", "0", CVAR_CHEAT},
        {"bot_debug", "0", CVAR_CHEAT},
        {"bot_maxdebugpolys", "2", 0},
        {"bot_groundonly", "1", 0},
        {"bot_reachability", "0", 0},
        {"bot_visualizejumppads", "0", CVAR_CHEAT},
        {"bot_forceclustering", "0", 0},
        {"bot_forcereachability", "0", 0},
        {"bot_forcewrite", "0", 0},
        {"bot_aasoptimize", "0", 0},
        {"bot_saveroutingcache", "0", 0},
        {"bot_thinktime", "100", CVAR_CHEAT},
        {"bot_reloadcharacters", "0", 0},
        {"bot_testichat", "0", 0},
        {"bot_testrchat", "0", 0},
        {"bot_testsolid", "0", CVAR_CHEAT},
        {"bot_testclusters", "0", CVAR_CHEAT},
        {"bot_fastchat", "0", 0},
        {"bot_nochat", "0", 0},
        {"bot_pause", "0", CVAR_CHEAT},
        {"bot_report", "0", CVAR_CHEAT},
        {"bot_grapple", "0", 0},
        {"bot_rocketjump", "1", 0},
        {"bot_challenge", "0", 0},
        {"bot_minplayers", "0", 0},
        {"bot_interbreedchar", "", CVAR_CHEAT},
        {"bot_interbreedbots", "10", CVAR_CHEAT},
        {"bot_interbreedcycle", "20", CVAR_CHEAT},
        {"bot_interbreedwrite", "", CVAR_CHEAT},
    };
    // Cvar_Get keeps a value that was already set, so these strings act as defaults only.
    for (const botCvar_s &c : cvars) Cvar_Get(c.name, c.value, c.flags);
}

// ---- the import table ----

static void BotImport_Print(int type, const char *fmt, ...) K_PRINTF(2, 3);
static void BotImport_Print(int type, const char *fmt, ...) {
    char str[2048];
    va_list ap;
    va_start(ap, fmt);
    // Longer messages are cut to 2047 characters. The finished text is then printed through "%s",
    // so a percent sign in it is not taken as a format a second time.
    vsnprintf(str, sizeof(str), fmt, ap);
    va_end(ap);
    switch (type) {
    case BOTPRINT_MESSAGE: Com_Printf("%s", str); break;
    case BOTPRINT_WARNING: Com_Printf("^3Warning: %s", str); break;
    case BOTPRINT_ERROR: Com_Printf("^1Error: %s", str); break;
    case BOTPRINT_FATAL: Com_Printf("^1Fatal: %s", str); break;
    // Com_Error leaves this function by dropping the server, which is why the case has no break.
    case BOTPRINT_EXIT: Com_Error(ERROR_DROP, "^1Exit: %s", str);
    default: Com_Printf("unknown print type\n"); break;
    }
}

static void BotCopyTrace(const trace_s &trace, bsp_trace_s *bsptrace) {
    bsptrace->allsolid = trace.allsolid;
    bsptrace->startsolid = trace.startsolid;
    bsptrace->fraction = trace.fraction;
    VectorCopy(trace.endpos, bsptrace->endpos);
    VectorCopy(trace.plane.normal, bsptrace->plane.normal);
    bsptrace->plane.dist = trace.plane.dist;
    bsptrace->plane.type = trace.plane.type;
    bsptrace->plane.signbits = trace.plane.signbits;
    // exp_dist, sidenum and contents get no value from the server's trace, so they are zeroed
    // rather than left with whatever the caller's record held.
    bsptrace->exp_dist = 0;
    bsptrace->sidenum = 0;
    bsptrace->surface.value = trace.surfaceFlags;
    bsptrace->contents = 0;
    bsptrace->ent = trace.entityNum;
}

// The library may pass null for a box it does not need; the zero vector then turns the box trace
// into a point trace.
static const float *BoxOrOrigin(const float *v) { return v ? v : vec3_origin; }

static int BotImport_Trace(bsp_trace_s *bsptrace, vec3_t start, vec3_t mins, vec3_t maxs, vec3_t end,
                           int passent, int contentmask) {
    trace_s trace;
    SV_Trace(&trace, start, BoxOrOrigin(mins), BoxOrOrigin(maxs), end, passent, contentmask, 0, 0, 10);
    BotCopyTrace(trace, bsptrace);
    return bsptrace->ent;
}

static int BotImport_EntityTrace(bsp_trace_s *bsptrace, vec3_t start, vec3_t mins, vec3_t maxs,
                                 vec3_t end, int entnum, int contentmask) {
    trace_s trace;
    // Tests the move against the one entity entnum, whereas BotImport_Trace runs through the world
    // and skips passent.
    SV_ClipToEntity(&trace, start, BoxOrOrigin(mins), BoxOrOrigin(maxs), end, entnum, contentmask, 0);
    BotCopyTrace(trace, bsptrace);
    return bsptrace->ent;
}

static int BotImport_PointContents(vec3_t point) { return SV_PointContents(point, -1); }
static int BotImport_inPVS(vec3_t p1, vec3_t p2) { return SV_inPVS(p1, p2) ? 1 : 0; }
static char *BotImport_BSPEntityData(void) { return CM_EntityString(); }

static void BotImport_BSPModelMinsMaxsOrigin(int modelnum, vec3_t angles, vec3_t outmins, vec3_t outmaxs,
                                             vec3_t origin) {
    vec3_t mins, maxs;
    // Map entity text names the model; a number past the map's inline models
    // gets empty bounds instead of ending the process.
    if (modelnum < 0 || modelnum >= CM_NumInlineModels()) {
        Com_Printf("^3Warning: bot library asked for inline model %d of %d\n", modelnum,
                   CM_NumInlineModels());
        VectorClear(mins);
        VectorClear(maxs);
    } else {
        CM_ModelBounds(CM_InlineModel(modelnum), mins, maxs);
    }
    // A turned box no longer fits its own bounds, so a cube around the bounding sphere replaces
    // it. Bounds of -10 -20 -30 to 10 20 30 have a radius of about 37.4, giving -37.4 to 37.4 on
    // each axis whatever the angles are. Null angles count as unturned.
    if (angles && (angles[0] || angles[1] || angles[2])) {
        const float max = RadiusFromBounds(mins, maxs);
        for (int i = 0; i < 3; i++) {
            mins[i] = -max;
            maxs[i] = max;
        }
    }
    if (outmins) VectorCopy(mins, outmins);
    if (outmaxs) VectorCopy(maxs, outmaxs);
    if (origin) VectorClear(origin);
}

static void BotClientCommand(int client, char *command) {
    SV_ExecuteClientCommand(&svs.clients[client], command, ktrue);
}

static void *BotImport_GetMemory(int size) { return Z_Malloc(size, TAG_BOTLIB, ktrue); }
static void BotImport_FreeMemory(void *ptr) { Z_Free(ptr); }
// Reports what is left of a fixed budget of 8 MB (0x800000 bytes) after the zone memory tagged
// TAG_BOTLIB, not the real free memory of the process. The debug polygons carry that tag too and
// reduce the figure.
static int bot_Z_AvailableMemory(void) { return 0x800000 - Z_MemSize(TAG_BOTLIB); }

static void *BotImport_HunkAlloc(int size) {
    // Memory taken after the mark would be lost when the hunk is cleared back to it, so a late
    // request is an error instead of an allocation.
    if (Com_TheHunkMarkHasBeenMade())
        Com_Error(ERROR_DROP, "SV_Bot_HunkAlloc: Alloc with marks already set\n");
    return Hunk_Alloc(size, h_high);
}

// ---- debug polygons ----

static bot_debugpoly_s *DebugPoly(int id) {
    // Ids run from 1 to maxPolys - 1. With the default bot_maxdebugpolys of 2, id 1 is the single
    // usable polygon.
    if (!svBotDebug.polys || id < 1 || id >= svBotDebug.maxPolys) return nullptr;
    return &svBotDebug.polys[id];
}

// Index 0 is never handed out.
static int FreeDebugPoly(void) {
    // The result 0 means that no polygon is free, which works because index 0 is reserved. A count
    // of 0 or 1 never enters the loop.
    for (int i = 1; i < svBotDebug.maxPolys; i++)
        if (!svBotDebug.polys[i].inuse) return i;
    return 0;
}

static int BotImport_DebugLineCreate(void) {
    if (!svBotDebug.polys) return 0;
    const int id = FreeDebugPoly();
    if (id) {
        bot_debugpoly_s *poly = &svBotDebug.polys[id];
        // Reserves the record with no points, so a drawing pass before BotImport_DebugLineShow
        // finds an empty polygon and not the points of its last user.
        poly->inuse = ktrue;
        poly->color = 0;
        poly->numPoints = 0;
    }
    return id;
}

static void BotImport_DebugLineDelete(int line) { BotImport_DebugPolygonDelete(line); }

static void BotImport_DebugLineShow(int line, vec3_t start, vec3_t end, int color) {
    vec3_t points[4], dir, cross, up = {0, 0, 1};
    VectorSubtract(end, start, dir);
    VectorNormalize(dir);
    const float dot = DotProduct(dir, up);
    // A nearly vertical line is almost parallel to up, and their cross product would be too short
    // to give a reliable direction. The x axis serves as the sideways direction there.
    if (dot > 0.99f || dot < -0.99f)
        VectorSet(cross, 1, 0, 0);
    else
        CrossProduct(dir, up, cross);
    VectorNormalize(cross);
    // The line becomes a flat strip 4 units wide, 2 to each side. The corners go round the outline
    // (start, start, end, end); swapping the last two would make the strip cross itself.
    VectorMA(start, 2, cross, points[0]);
    VectorMA(start, -2, cross, points[1]);
    VectorMA(end, -2, cross, points[2]);
    VectorMA(end, 2, cross, points[3]);
    BotImport_DebugPolygonShow(line, color, 4, points);
}

int BotImport_DebugPolygonCreate(int color, int numPoints, vec3_t *points) {
    if (!svBotDebug.polys || numPoints < 0 || numPoints > MAX_DEBUGPOLY_POINTS) return 0;
    const int id = FreeDebugPoly();
    if (id) BotImport_DebugPolygonShow(id, color, numPoints, points);
    return id;
}

void BotImport_DebugPolygonShow(int id, int color, int numPoints, vec3_t *points) {
    bot_debugpoly_s *poly = DebugPoly(id);
    if (!poly || numPoints < 0 || numPoints > MAX_DEBUGPOLY_POINTS) return;
    // Showing also claims the record, so an id that was deleted or never created becomes occupied
    // again.
    poly->inuse = ktrue;
    poly->color = color;
    poly->numPoints = numPoints;
    if (numPoints) memcpy(poly->points, points, numPoints * sizeof(vec3_t));
}

void BotImport_DebugPolygonDelete(int id) {
    bot_debugpoly_s *poly = DebugPoly(id);
    // Only the flag is cleared; colour and points stay until the record is used again.
    if (poly) poly->inuse = kfalse;
}

void BotDrawDebugPolygons(void (*drawPoly)(int color, int numPoints, float *points), int) {
    static cvar_s *bot_debug, *bot_groundonly, *bot_reachability, *bot_highlightarea;
    if (!svBotDebug.polys) return;
    if (!bot_debug) bot_debug = Cvar_Get("bot_debug", "0", 0);
    if (bot_enable && bot_debug->integer) {
        // The cvar pointers are looked up once and kept in statics, so later frames read the
        // current values without another search by name.
        if (!bot_reachability) bot_reachability = Cvar_Get("bot_reachability", "0", 0);
        if (!bot_groundonly) bot_groundonly = Cvar_Get("bot_groundonly", "1", 0);
        if (!bot_highlightarea) bot_highlightarea = Cvar_Get("bot_highlightarea", "0", 0);
        botlib_export->BotLibVarSet((char *)"bot_highlightarea", bot_highlightarea->string);
        const client_s *cl = &svs.clients[0];
        if (cl->gentity) {
            int parm0 = 0;
            // The flags add up: button bit 0 gives 1, bot_reachability 2 and bot_groundonly 4.
            // With the default cvars and no button held the library receives 4.
            if (cl->lastUsercmd.buttons & 1) parm0 |= 1;
            if (bot_reachability->integer) parm0 |= 2;
            if (bot_groundonly->integer) parm0 |= 4;
            botlib_export->Test(parm0, nullptr, cl->gentity->r.currentOrigin, cl->gentity->r.currentAngles);
        }
    }
    for (int i = 0; i < svBotDebug.maxPolys; i++) {
        bot_debugpoly_s *poly = &svBotDebug.polys[i];
        if (poly->inuse) drawPoly(poly->color, poly->numPoints, (float *)poly->points);
    }
}

// ---- set-up ----

void SV_BotInitBotLib(void) {
    // Allows a repeated start: the old array goes first, and the new one takes the size
    // bot_maxdebugpolys has now.
    if (svBotDebug.polys) Z_Free(svBotDebug.polys);
    svBotDebug.maxPolys = Cvar_VariableIntegerValue("bot_maxdebugpolys");
    // A negative count would turn into a huge unsigned size in the multiplication below.
    if (svBotDebug.maxPolys < 0) svBotDebug.maxPolys = 0;
    svBotDebug.polys = (bot_debugpoly_s *)Z_Malloc(sizeof(bot_debugpoly_s) * svBotDebug.maxPolys, TAG_BOTLIB, ktrue);

    botlib_import_s botlib_import;
// BOTLIB_IMPORT_SLOTS expands this once per slot, assigning the function that the slot list names.
// A slot added to the list is therefore filled here without further edits.
#define SV_BOTLIB_FILL(slot, ret, name, params, target) botlib_import.name = target;
    BOTLIB_IMPORT_SLOTS(SV_BOTLIB_FILL)
#undef SV_BOTLIB_FILL
    botlib_export = GetBotLibAPI(BOTLIB_API_VERSION, &botlib_import);
}

int SV_BotLibSetup(void) {
    // Disabled bots are not a failure, so the result is 0; -1 is kept for a call made before
    // SV_BotInitBotLib.
    if (!Cvar_VariableIntegerValue("bot_enable")) return 0;
    if (!botlib_export) {
        Com_Printf("^1Error: SV_BotLibSetup without SV_BotInitBotLib\n");
        return -1;
    }
    return botlib_export->BotLibSetup();
}

int SV_BotLibShutdown(void) {
    if (!botlib_export) return -1;
    return botlib_export->BotLibShutdown();
}

// ---- bot clients ----

int SV_BotAllocateClient(void) {
    int i;
    client_s *cl = svs.clients;
    for (i = 0; i < svCvars.maxclients->integer; i++, cl++)
        if (cl->state == CS_FREE) break;
    // Reaching maxclients means that the loop found no free slot.
    if (i == svCvars.maxclients->integer) return -1;

    cl->gentity = SV_GentityNum(i);
    cl->gentity->s.number = i;
    // A bot has no connection to negotiate, so its slot becomes active at once. The ADDRTYPE_BOT
    // address is what later tells it from a human, for instance in the kick and status commands.
    cl->state = CS_ACTIVE;
    cl->lastPacketTime = svs.time;
    cl->netchan.peer.type = ADDRTYPE_BOT;
    cl->rate = 16384;
    return i;
}

void SV_BotFreeClient(int clientNum) {
    if (clientNum < 0 || clientNum >= svCvars.maxclients->integer)
        Com_Error(ERROR_DROP, "SV_BotFreeClient: bad clientNum: %i", clientNum);
    client_s *cl = &svs.clients[clientNum];
    cl->state = CS_FREE;
    cl->name[0] = 0;
    // The entity outlives the client in its slot, so the bot flag has to go or the next player
    // there would inherit it.
    if (cl->gentity) cl->gentity->r.svFlags &= ~SERVERFLAG_BOT;
    if (cl->demo.demorecording) SV_StopRecordDemo(cl);
}

void SV_BotFrame(int time) {
    if (!bot_enable || !svs.gameStarted) return;
    GVM_BotAIStartFrame(time);
}

kboolean SV_BotGetConsoleMessage(int client, char *buf, int size) {
    client_s *cl = &svs.clients[client];
    // A bot sends no network packets, so polling for messages is what marks it here as heard from.
    cl->lastPacketTime = svs.time;
    if (cl->reliableAcknowledge == cl->reliableSequence) return kfalse;
    // Acknowledging comes first, because the next unread command is the one after the last
    // acknowledged. The mask wraps the number into the ring and needs a power-of-two size: in a
    // ring of 128, command 131 lies in slot 3. An empty command is consumed as well, though kfalse
    // is returned.
    cl->reliableAcknowledge++;
    const char *msg = cl->reliableCommands[cl->reliableAcknowledge & (MAX_RELIABLE_COMMANDS - 1)];
    if (!msg[0]) return kfalse;
    K_strncpyz(buf, msg, size);
    return ktrue;
}

int SV_BotGetSnapshotEntity(int client, int sequence) {
    const client_s *cl = &svs.clients[client];
    // The frame is picked by the outgoing sequence number, and sequence counts within that frame.
    // If first_entity is 500, sequence 3 reads ring entry 503; the -1 past the end lets a caller
    // count up until it stops.
    const clientSnapshot_s *frame = &cl->frames[cl->netchan.outSequence & PACKET_MASK];
    if (sequence < 0 || sequence >= frame->num_entities) return -1;
    return SV_SnapshotRingEntry(frame->first_entity + sequence).number;
}

void SV_BotUserCommand(int clientNum, usercmd_s *ucmd) {
    // The slot is the game module's; a number outside the slots would
    // address memory past svs.clients.
    if (clientNum < 0 || clientNum >= svCvars.maxclients->integer) return;
    SV_ClientThink(&svs.clients[clientNum], ucmd);
}

// ---- game waypoints ----

void SV_BotWaypointReception(int wpnum, wpobject_s **wps) {
    // A count equal to MAX_WPARRAY_SIZE is allowed, as it fills indexes 0 to 4095.
    if (wpnum < 0 || wpnum > MAX_WPARRAY_SIZE)
        Com_Error(ERROR_DROP, "SV_BotWaypointReception: bad count: %i", wpnum);
    gWPNum = wpnum;
    for (int i = 0; i < wpnum; i++) gWPArray[i] = wps[i];
}

kboolean SV_OrgVisibleBox(const vec3_t org1, const vec3_t mins, const vec3_t maxs, const vec3_t org2,
                          int ignore) {
    trace_s tr;
    SV_Trace(&tr, org1, mins, maxs, org2, ignore, 0x1001, 0, 0, 10);
    // The box must travel the whole way and must not begin inside something solid.
    return tr.fraction == 1 && !tr.startsolid && !tr.allsolid;
}

void SV_BotCalculatePaths(int) {
    if (!gWPNum) return;
    // Old links are dropped in a pass of their own, so a second calculation replaces the lists
    // instead of adding to them.
    for (int i = 0; i < gWPNum; i++)
        if (gWPArray[i] && gWPArray[i]->inuse) gWPArray[i]->neighbornum = 0;

    const vec3_t mins = {-15, -15, -15}, maxs = {15, 15, 15};
    for (int i = 0; i < gWPNum; i++) {
        wpobject_s *a = gWPArray[i];
        if (!a || !a->inuse) continue;
        // Each ordered pair is tested, so a link from a to b normally gets its counterpart when b
        // is the outer waypoint. A list that is full at MAX_NEIGHBOR_SIZE takes no more, and lower
        // indexes win.
        for (int c = 0; c < gWPNum && a->neighbornum < MAX_NEIGHBOR_SIZE; c++) {
            wpobject_s *b = gWPArray[c];
            if (!b || !b->inuse || abs(i - c) <= 5) continue;
            if (Distance(a->origin, b->origin) >= 128) continue;
            // Heights are compared as whole units cut toward zero: 24.2 and 24.9 match, 24.9 and
            // 25.0 do not. This cheap test and the distance test come before the trace, which
            // costs far more.
            if ((int)a->origin[2] != (int)b->origin[2]) continue;
            if (!SV_OrgVisibleBox(a->origin, mins, maxs, b->origin, ENTITYNUM_NONE)) continue;
            a->neighbors[a->neighbornum].num = c;
            a->neighbors[a->neighbornum].forceJumpTo = 0;
            a->neighbornum++;
        }
    }
}

// The game's allocations have a tag of their own, which keeps them out of the budget that
// bot_Z_AvailableMemory reports.
void *Bot_GetMemoryGame(int size) { return Z_Malloc(size, TAG_BOTGAME, ktrue); }
void Bot_FreeMemoryGame(void *ptr) { Z_Free(ptr); }
