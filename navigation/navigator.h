// The navigation graph of non-player characters: one global object,
// `navigator`, holding the waypoints of the running map, their two-way edges,
// one rank table per waypoint, the failed-edge slots and the path-check
// cache. The game module drives it through its import slots; it has no frame
// hook. Threading: one thread.
//
// A node's ID is its index in the node list. A rank table holds one int per
// node ID: the order in which a cost-ordered expansion from its node reached
// every other node (0 for the node itself, -1 for a node never reached); a
// route is followed hop by hop to the neighbour the goal's table ranks best.
//
// What the graph needs of the server (box traces, visibility, the game's
// entity records, the server clock and the game's navigation exports) comes
// through its services table, which the server installs at start-up
// (NAV_SetServices). An unfilled slot answers as an empty world would: traces get through, every point is
// visible, there are no entity records, the clock reads 0, and the game's
// exports answer 0.
//
// The navigation file "maps/%s.nav" is little-endian: the magic NAV_FILE_MAGIC,
// the map checksum, the node count N, N node records (tag NAV_NODE_TAG,
// position, flags, ID, radius, edge count, 12-byte edges, rank count N, N
// ranks) and the 32 failed-edge slots.
//
// Choices where the behaviour was open:
// - Edge padding bytes are written as zeros; a node without a rank table is
//   saved with N ranks of -1 (and a table shorter than N is padded with -1),
//   so every saved record passes the load checks.
// - Load refuses (returns false, keeping the nodes read before) a record
//   whose counts are negative or run past the end of the file, whose rank
//   count is not the node count, or whose edges name a node outside the
//   graph: the route walks index rank tables by neighbour ID. A file cut
//   inside the failed-edge slots is refused the same way (no read past its
//   end). A record's ID field is not trusted: a node's ID is its index. Slot
//   blockers outside 0..1023 load as 1023 (they index the game's entities).
// - Route costs are added in 64 bits and saturate at the int range instead
//   of wrapping: over a long chain of unusable edges an int sum would
//   overflow and turn negative, and such a route would read as the
//   cheapest. A distance too
//   large for an int (or not a number) converts to a cost without undefined
//   behaviour.
// - A rank table that is missing, or shorter than the node list (nodes added
//   after the ranks were calculated), ranks the missing nodes -1 instead of
//   being read past its end; a single table recalculated on demand is
//   rebuilt at the current node count.
// - CheckFailedNodes returns how many of the entity's failed nodes remain
//   after a recheck.
// - GetBestPathBetweenEnts with d_altRoutes counts a start and goal waypoint
//   that are the same node as a route of cost 0 (GetBestNodeAltRoute leaves
//   the cost untouched then, so it would be a value never set).
// - AddFailedNode and NodeFailed ignore negative node IDs (an ID is stored
//   plus one, so -1 would read as an empty place and every entity with one
//   would seem to have failed it).
// - The path-check cache is a table of nodes 0..511 by entity numbers
//   0..1023; other entity numbers are neither stored nor found (their key,
//   node x 1024 + entity, would name another node's cell).
// - Failed-edge lookup entries stay when a slot is freed (no duplicate pair
//   is added); EdgeFailed checks both ends of every slot it is led to, so a
//   stale entry never names a slot since reused for another edge.
// - The file readers (GetChar, GetInt, GetFloat, GetLong) give 0 on a short
//   read.
// - The expansion queue's Find gives the first record of a node in heap
//   order; Update ignores a record that is not in the queue.
#pragma once

#include "common/cvar.h"
#include "records/game_records.h"  // the game ABI records: sharedEntity_s, trace_s

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#define NAV_NULL_COST 16777216      // an unusable edge, and "no route"
#define MAX_FAILED_NODES 8          // failedNodes of an entity
#define MAX_FAILED_EDGES 32         // failed-edge slots
#define MAX_STORED_WAYPOINTS 512    // nodes the path-check cache covers
#define NAV_MAX_ROUTE_HOPS 40001    // hops a route-cost walk takes at most
#define NAV_MAX_SHOWPATH_HOPS 65    // hops of the debug walk before "run-away"
#define NAV_NEAR_RANGE_SQUARED 262144.0f  // 512 units: candidates of the nearest-node search
#define NAV_MAX_NEAR_NODES 16       // candidates kept per search
#define NAV_NEAR_HEIGHT 18.0f       // a node is "reached" within its radius and this height

// Node flag bits the engine sets; the other bits are the game's.
#define NODE_FLAG_RANKS_STALE 4     // the rank table must be recalculated
// Edge flag bits.
#define EDGE_FLAG_BLOCKABLE 1       // a door or breakable may block it

// Path-check results of the cache.
#define NAV_CHECK_NONE 0
#define NAV_CHECK_FAILED 1
#define NAV_CHECK_PASSED 2

// The navigation file.
#define NAV_FILE_MAGIC 0x5A4E5635   // 'ZNV5', first character most significant
#define NAV_NODE_TAG 0x4E4F4445     // 'NODE'
#define NAV_EDGE_RECORD_SIZE 12     // neighbour, cost, flags byte, 3 padding bytes
#define NAV_SLOT_RECORD_SIZE 16

// One failed-edge slot. Also a record of the navigation file, and handed to
// the game module by pointer.
struct failedEdge_e {
    int32_t startID;    // -1: the slot is free
    int32_t endID;      // -1 when free
    int32_t checkTime;  // server time (ms) after which the edge is tested again
    int32_t entID;      // the entity that blocks it, ENTITYNUM_NONE for none
};
static_assert(sizeof(failedEdge_e) == NAV_SLOT_RECORD_SIZE,
              "failedEdge_e is handed to game modules and stored in files");
static_assert(offsetof(failedEdge_e, endID) == 4 && offsetof(failedEdge_e, checkTime) == 8 &&
                  offsetof(failedEdge_e, entID) == 12,
              "failedEdge_e field offsets are the file's and the game module's");

// What the graph uses of the server, as one list: slot, return type, name,
// parameters, and the server's routine that fills it (server/sv_nav_services.cpp).
// The struct, its offset checks and the server's filler are made from it. A
// target is
//   FN(f)    f itself, stored in the slot;
//   GAME(f)  the game's export reached through f while a game module is
//            loaded; 0 (or nothing) while none is.
// Trace sweeps a box through the world and the linked entities; InPVS tells
// whether b's cluster is potentially visible from a's and the areas are
// connected; GentityNum gives the game's record of an entity number, null
// when there is none; Time is the server clock (ms). The rest are the game's
// navigation exports 30, 31 and 34-38: ClearPathToPoint and ClearLOS answer
// non-zero when the way, or the line of sight, is clear.
#define NAV_SERVICE_SLOTS(X) \
    X(0, void, Trace, (trace_s *results, const vec3_t start, const vec3_t mins, const vec3_t maxs, const vec3_t end, int passEntityNum, int contentmask), FN(SV_NavTrace)) \
    X(1, kboolean, InPVS, (const vec3_t a, const vec3_t b), FN(SV_inPVS)) \
    X(2, sharedEntity_s *, GentityNum, (int num), FN(SV_NavGentityNum)) \
    X(3, int, Time, (void), FN(SV_NavTime)) \
    X(4, int, ClearPathToPoint, (int entID, vec3_t mins, vec3_t maxs, vec3_t point, int clipmask, int okToHitEnt), GAME(GVM_NAV_ClearPathToPoint)) \
    X(5, int, ClearLOS, (int entID, const vec3_t end), GAME(GVM_NPC_ClearLOS2)) \
    X(6, int, EntIsUnlockedDoor, (int entityNum), GAME(GVM_NAV_EntIsUnlockedDoor)) \
    X(7, int, EntIsDoor, (int entityNum), GAME(GVM_NAV_EntIsDoor)) \
    X(8, int, EntIsBreakable, (int entityNum), GAME(GVM_NAV_EntIsBreakable)) \
    X(9, int, EntIsRemovableUsable, (int entityNum), GAME(GVM_NAV_EntIsRemovableUsable)) \
    X(10, void, FindCombatPointWaypoints, (void), GAME(GVM_NAV_FindCombatPointWaypoints))

#define NAV_SERVICE_FIELD(slot, ret, name, params, target) ret (*name) params;
struct navServices_s {
    NAV_SERVICE_SLOTS(NAV_SERVICE_FIELD)
};
#undef NAV_SERVICE_FIELD
#define NAV_SERVICE_PIN(slot, ret, name, params, target) \
    static_assert(offsetof(navServices_s, name) == (slot) * sizeof(void *), "navigation service slot " #slot " is numbered");
NAV_SERVICE_SLOTS(NAV_SERVICE_PIN)
#undef NAV_SERVICE_PIN
static_assert(sizeof(navServices_s) == 11 * sizeof(void *), "navServices_s has one pointer per listed slot");

// Installs a copy of the services; an all-null table is an empty world.
void NAV_SetServices(const navServices_s &services);
// The services in use.
const navServices_s &NAV_Services(void);

// One waypoint of the graph.
class CNode {
public:
    // One directed edge; its reverse is kept in the neighbour's list.
    struct edge_s {
        int ID;         // neighbour node
        int cost;       // distance rounded down, NAV_NULL_COST when unusable
        uint8_t flags;  // EDGE_FLAG_*
    };
    vec3_t position;
    int flags;   // NODE_FLAG_* and the game's bits
    int radius;  // units
    std::vector<edge_s> edges;  // in the order they were added
    std::vector<int> ranks;     // rank table by node ID; empty until calculated or loaded

    // The edge to a neighbour, or null.
    edge_s *EdgeTo(int neighbour);
    // Sets the edge to a neighbour, appending it when missing.
    void SetEdge(int neighbour, int cost, uint8_t flags);
    // This node's rank of a node ID; -1 when it has none for it.
    int Rank(int nodeID) const {
        return nodeID >= 0 && nodeID < (int)ranks.size() ? ranks[nodeID] : -1;
    }
};

class ByteWriter;

class CNavigator {
public:
    CNavigator();
    ~CNavigator();

    // ---- building and freeing (nav_graph.cpp) ----
    // NAV_CvarInit (unless both cvars exist), then Free.
    void Init();
    // Deletes every node with its edges and ranks, empties the failed-edge
    // lookup and frees the failed-edge slots (a recheck must never touch the
    // next map's nodes). The paths-calculated flag stays.
    void Free();
    int AddRawPoint(vec3_t point, int flags, int radius);  // the new node's ID
    // Sets the edge both ways: cost the distance, blockable when the
    // waypoint box does not get through.
    void HardConnect(int first, int second);
    // Sets the edge both ways to a cost (-1: the distance rounded down) and
    // clears its flags, appending it where missing; nothing for an invalid ID.
    void SetEdgeCost(int startID, int endID, int cost);
    void FlagAllNodes(int newFlag);

    // ---- accessors (nav_graph.cpp); invalid IDs answer as noted ----
    int GetNodePosition(int nodeID, vec3_t out);  // 0 for an invalid ID, else 1
    int GetNodeNumEdges(int nodeID);              // -1 for an invalid ID
    int GetNodeEdge(int nodeID, int edge);        // neighbour ID, -1 when none
    int GetNodeRadius(int nodeID);                // 0 for an invalid ID
    kboolean NodesAreNeighbors(int startID, int endID);
    int NumNodes() const { return (int)m_nodes.size(); }
    const CNode *NodeAt(int nodeID) const { return Node(nodeID); }  // null for an invalid ID

    // ---- the navigation file (nav_file.cpp) ----
    kboolean Load(const char *filename, int checksum);
    // False when the file cannot be opened or any write falls short.
    kboolean Save(const char *filename, int checksum);
    // One byte, or four little-endian bytes, of an open file; 0 on a short read.
    static char GetChar(fileHandle_t file);
    static int GetInt(fileHandle_t file);
    static float GetFloat(fileHandle_t file);
    static long GetLong(fileHandle_t file);  // four bytes, sign-extended

    // ---- ranks and route queries (nav_routes.cpp) ----
    // New rank tables for every node; then, unless told to skip them, the
    // game's combat points; then the paths-calculated flag.
    void CalculatePaths(kboolean skipCombatPoints);
    void CalculatePath(int nodeID);  // one node's table; clears its stale flag
    int GetBestNode(int startID, int endID, int rejectID);
    int GetPathCost(int startID, int endID);  // NAV_NULL_COST when there is no route
    // A would-be edge's cost: the distance when a small box gets through,
    // else NAV_NULL_COST (also for invalid IDs or null nodes).
    int GetEdgeCost(int startID, int endID);
    int GetEdgeCost(const CNode *first, const CNode *second);
    kboolean Connected(int startID, int endID);
    int GetProjectedNode(vec3_t origin, int nodeID);
    int GetBestNodeAltRoute(int startID, int endID, int *pathCost, int rejectID);
    int GetBestNodeAltRoute(int startID, int endID, int rejectID);
    kboolean RouteBlocked(int startID, int testEdgeID, int endID, int rejectRank);
    void ShowNodes();  // debug displays: nothing is drawn on this server
    void ShowEdges();
    void ShowPath(int start, int end);

    // ---- failed edges (nav_failed.cpp) ----
    int EdgeFailed(int startID, int endID);  // slot index, -1 when none
    void AddFailedEdge(int entID, int startID, int endID);
    void ClearFailedEdge(failedEdge_e *failedEdge);
    void ClearAllFailedEdges();
    kboolean CheckFailedEdge(failedEdge_e *failedEdge);
    void CheckAllFailedEdges();
    void CheckBlockedEdges();
    const failedEdge_e &FailedEdgeSlot(int slot) const { return m_failedEdges[slot]; }

    // ---- failed nodes, the path-check cache and entering the graph (nav_entry.cpp) ----
    int CheckFailedNodes(sharedEntity_s *ent);
    void AddFailedNode(sharedEntity_s *ent, int nodeID);
    kboolean NodeFailed(sharedEntity_s *ent, int nodeID);
    static void ClearCheckedNodes();
    int CheckedNode(int wayPoint, int ent);  // NAV_CHECK_*
    void SetCheckedNode(int wayPoint, int ent, unsigned char value);
    int GetNearestNode(sharedEntity_s *ent, int lastID, int flags, int targetID);
    int GetBestPathBetweenEnts(sharedEntity_s *ent, sharedEntity_s *goal, int flags);
    // The game's clear-path answer for the entity's box to a point (solid
    // and terrain), and its line-of-sight answer; false for a null entity.
    kboolean TestNodePath(sharedEntity_s *ent, int okToHitEntNum, const vec3_t position);
    kboolean TestNodeLOS(sharedEntity_s *ent, const vec3_t position);

    int pathsCalculated = 0;  // kboolean, read and written directly by the game module

private:
    CNode *Node(int nodeID) const {
        return nodeID >= 0 && nodeID < (int)m_nodes.size() ? m_nodes[nodeID] : nullptr;
    }
    void FreeFailedEdges();
    void WriteFile(ByteWriter &out, int checksum) const;  // the file's bytes (nav_file.cpp)
    void SetEdgeBothWays(int a, int b, int cost, uint8_t flags);
    void AddLookup(int startID, int slot);
    int RouteCost(const CNode *start, int startID, int endID) const;
    int BestFirstNode(sharedEntity_s *ent, int lastID);
    bool EntityCanUseNode(sharedEntity_s *ent, int nodeID, unsigned distSquared, int flags, int okToHitEnt);

    std::vector<CNode *> m_nodes;  // owned
    failedEdge_e m_failedEdges[MAX_FAILED_EDGES];
    std::multimap<int, int> m_edgeLookup;  // start node -> failed-edge slot
};

extern CNavigator navigator;

// Registers the cvars "d_altRoutes" and "d_patched" ("0", cheat-protected);
// the graph reads them by their records.
void NAV_CvarInit(void);
// Frees navigator's graph like CNavigator::Free.
void NAV_Free(void);
