// The navigation graph of non-player characters (one global object).
#pragma once

class CNavigator {
public:
    // Creates d_altRoutes and d_patched and empties the graph.
    void Init();
};

extern CNavigator navigator;
