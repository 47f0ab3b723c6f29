// The navigation graph of non-player characters: one global object,
// `navigator`, rebuilt per map. Threading: one thread.
#pragma once

#include "common/cvar.h"

#include <map>
#include <vector>

// One waypoint of the graph; its position, flags, edges and rank table join
// with the graph's own operations.
class CNode {
public:
    ~CNode() = default;
};

class CNavigator {
public:
    // Creates d_altRoutes and d_patched (unless both exist) and empties the
    // graph: every node is deleted and the lookup table cleared.
    void Init();

    int NumNodes() const { return (int)m_nodes.size(); }

private:
    std::vector<CNode *> m_nodes;  // owned; a node's ID is its index
    std::map<int, int> m_lookup;
};

extern CNavigator navigator;
extern cvar_s *d_altRoutes;
extern cvar_s *d_patched;
