// The navigation graph.
#include "navigation/navigator.h"

CNavigator navigator;
cvar_s *d_altRoutes;
cvar_s *d_patched;

void CNavigator::Init() {
    if (!d_altRoutes || !d_patched) {
        d_altRoutes = Cvar_Get("d_altRoutes", "0", CVAR_CHEAT);
        d_patched = Cvar_Get("d_patched", "0", CVAR_CHEAT);
    }
    for (CNode *node : m_nodes) delete node;
    m_nodes.clear();
    m_lookup.clear();
}
