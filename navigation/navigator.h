// The navigation graph of non-player characters: one global object,
// `navigator`, rebuilt per map. Threading: one thread.
//
// Choice: until the graph's own routines are built (ranking, route queries,
// failed-edge rechecks, the navigation file), the methods below keep the
// node list, edges, radii, flags, the entity's failed-node list and the
// checked-node cache, and answer "no route" (-1, 16777216 or false) to every
// route query; Load reads no file (0) and Save writes none (0).
#pragma once

#include "common/cvar.h"
#include "server/g_public.h"

#include <map>
#include <vector>

#define NAV_NULL_COST 16777216  // the cost of an edge or route that does not exist
#define MAX_FAILED_NODES 8      // failedNodes of an entity
#define MAX_FAILED_EDGES 32
#define MAX_STORED_WAYPOINTS 512  // nodes the checked-node cache covers

// One failed-edge slot (also a record of the navigation file).
struct failedEdge_e {
    int32_t startID;    // -1 marks a free slot
    int32_t endID;
    int32_t checkTime;  // level time of the next recheck
    int32_t entID;      // the entity that found it blocked
};
static_assert(sizeof(failedEdge_e) == 16, "failedEdge_e is handed to game modules and stored in files");

// One waypoint of the graph; its ID is its index in the node list.
class CNode {
public:
    struct edge_t {
        int ID;    // neighbour
        int cost;  // distance, NAV_NULL_COST when unusable
    };
    vec3_t position;
    int flags;
    int radius;
    std::vector<edge_t> edges;
};

class CNavigator {
public:
    // Creates d_altRoutes and d_patched (unless both exist) and empties the
    // graph: every node is deleted and the lookup table cleared.
    void Init();
    void Free();
    kboolean Load(const char *filename, int checksum);
    kboolean Save(const char *filename, int checksum);
    int AddRawPoint(vec3_t point, int flags, int radius);
    void CalculatePaths(kboolean recalc);
    void HardConnect(int first, int second);
    void ShowNodes();
    void ShowEdges();
    void ShowPath(int start, int end);
    int GetNearestNode(sharedEntity_s *ent, int lastID, int flags, int targetID);
    int GetBestNode(int startID, int endID, int rejectID);
    int GetNodePosition(int nodeID, vec3_t out);
    int GetNodeNumEdges(int nodeID);
    int GetNodeEdge(int nodeID, int edge);
    kboolean Connected(int startID, int endID);
    int GetPathCost(int startID, int endID);
    int GetEdgeCost(int startID, int endID);
    int GetProjectedNode(vec3_t origin, int nodeID);
    int CheckFailedNodes(sharedEntity_s *ent);
    void AddFailedNode(sharedEntity_s *ent, int nodeID);
    kboolean NodeFailed(sharedEntity_s *ent, int nodeID);
    kboolean NodesAreNeighbors(int startID, int endID);
    void ClearFailedEdge(failedEdge_e *failedEdge);
    void ClearAllFailedEdges();
    int EdgeFailed(int startID, int endID);
    void AddFailedEdge(int entID, int startID, int endID);
    kboolean CheckFailedEdge(failedEdge_e *failedEdge);
    void CheckAllFailedEdges();
    kboolean RouteBlocked(int startID, int testEdgeID, int endID, int rejectRank);
    int GetBestNodeAltRoute(int startID, int endID, int *pathCost, int rejectID);
    int GetBestNodeAltRoute(int startID, int endID, int rejectID);
    int GetBestPathBetweenEnts(sharedEntity_s *ent, sharedEntity_s *goal, int flags);
    int GetNodeRadius(int nodeID);
    void CheckBlockedEdges();
    static void ClearCheckedNodes();
    int CheckedNode(int wayPoint, int ent);  // 0 unknown, 1 failed, 2 passed
    void SetCheckedNode(int wayPoint, int ent, unsigned char value);
    void FlagAllNodes(int newFlag);

    int NumNodes() const { return (int)m_nodes.size(); }

    int pathsCalculated = 0;  // kboolean, read and written directly by the game module

private:
    CNode *Node(int nodeID) const;

    std::vector<CNode *> m_nodes;  // owned; a node's ID is its index
    std::map<int, int> m_lookup;
};

extern CNavigator navigator;
extern cvar_s *d_altRoutes;
extern cvar_s *d_patched;
