// Area clustering: candidate portal areas found from the area geometry, the
// clusters flooded along reachabilities between them, and the areas of every
// cluster numbered for routing.
#include "botlib/aas/aas_route.h"
#include "botlib/base/lib_local.h"

#include <cstdlib>
#include <cstring>
#include <vector>

// Area 0 stands for no area, so valid numbers start at 1.
static int AreaInRange(int areanum) { return areanum > 0 && areanum < aasworld.areas.count; }
// Gives the raw flag bit, not 1, so use it as a truth value. The index is not checked here;
// callers with an unverified number test AreaInRange first.
static int IsClusterPortal(int areanum) {
    return aasworld.areasettings[areanum].contents & AREACONTENTS_CLUSTERPORTAL;
}

// ---- portals and cluster floods ----------------------------------------------

// Records that a cluster touches a portal area; 0 when the portal would
// separate more than two clusters.
static int AAS_UpdatePortal(int areanum, int clusternum) {
    int portalnum;
    for (portalnum = 1; portalnum < aasworld.portals.count; portalnum++) {
        if (aasworld.portals[portalnum].areanum == areanum) break;
    }
    if (portalnum >= aasworld.portals.count) {
        AAS_Error("no portal of area %d\n", areanum);
        // The result 1 lets the flood treat the area as a border and carry on.
        return 1;
    }
    aas_portal_s *portal = &aasworld.portals[portalnum];
    // A cluster can reach the same portal from several areas. Leaving here keeps the portal from
    // being listed twice in that cluster.
    if (portal->frontcluster == clusternum || portal->backcluster == clusternum) return 1;
    // Cluster number 0 means a free side. If clusters 1, 2 and 3 reach a portal in turn, 1 becomes
    // the front, 2 the back, and 3 finds no room and fails the pass.
    if (!portal->frontcluster) {
        portal->frontcluster = clusternum;
    } else if (!portal->backcluster) {
        portal->backcluster = clusternum;
    } else {
        // Without the flag the area is an ordinary one in the next pass, which is how
        // AAS_InitClustering makes progress after this failure.
        aasworld.areasettings[areanum].contents &= ~AREACONTENTS_CLUSTERPORTAL;
        Log_Write("portal area %d is separating more than two clusters\r\n", areanum);
        return 0;
    }
    if (aasworld.portalindex.count >= AAS_MAX_PORTALINDEXSIZE) {
        AAS_Error("AAS_MAX_PORTALINDEXSIZE\n");
        return 1;
    }
    aas_cluster_s *cluster = &aasworld.clusters[clusternum];
    // The sign tells the two uses of the field apart: 7 means a member of cluster 7, -5 means the
    // area of portal 5, and 0 means unassigned.
    aasworld.areasettings[areanum].cluster = -portalnum;
    // A cluster's portals form one unbroken run in portalindex from firstportal. This holds
    // because one cluster is grown at a time, and both counts must rise together here.
    aasworld.portalindex[cluster->firstportal + cluster->numportals] = portalnum;
    aasworld.portalindex.count++;
    cluster->numportals++;
    return 1;
}

// FLOOD_FAIL ends the whole pass, FLOOD_DONE means there is nothing to follow from the area, and
// FLOOD_ADDED asks the caller to follow its reachabilities.
enum { FLOOD_FAIL, FLOOD_DONE, FLOOD_ADDED };

// One step of the cluster flood on one area.
static int AAS_FloodVisit(int areanum, int clusternum) {
    if (!AreaInRange(areanum)) {
        AAS_Error("AAS_FloodClusterAreas_r: areanum out of range\n");
        return FLOOD_FAIL;
    }
    aas_areasettings_s *settings = &aasworld.areasettings[areanum];
    // Only positive numbers are cluster members. A portal area already holding a negative number
    // goes on to the flag test below, so a second cluster can claim its other side.
    if (settings->cluster > 0) {
        if (settings->cluster == clusternum) return FLOOD_DONE;
        AAS_Error("cluster %d touched cluster %d at area %d\n", clusternum, settings->cluster, areanum);
        return FLOOD_FAIL;
    }
    if (settings->contents & AREACONTENTS_CLUSTERPORTAL) {
        return AAS_UpdatePortal(areanum, clusternum) ? FLOOD_DONE : FLOOD_FAIL;
    }
    settings->cluster = clusternum;
    // This number is provisional: AAS_NumberClusterAreas resets numareas and renumbers the members
    // once the cluster is complete.
    settings->clusterareanum = aasworld.clusters[clusternum].numareas++;
    return FLOOD_ADDED;
}

// Adds an area and everything reachable from it to a cluster, depth first in
// reachability order, on a work list instead of the call stack.
static int AAS_FloodClusterAreas_r(int areanum, int clusternum) {
    struct Frame {
        int areanum, next;
    };
    int result = AAS_FloodVisit(areanum, clusternum);
    // A start area that is a portal or already a member counts as success with nothing to follow.
    if (result != FLOOD_ADDED) return result != FLOOD_FAIL;
    std::vector<Frame> stack;
    stack.push_back({areanum, 0});
    while (!stack.empty()) {
        Frame &top = stack.back();
        const aas_areasettings_s &settings = aasworld.areasettings[top.areanum];
        if (top.next >= settings.numreachableareas) {
            stack.pop_back();
            continue;
        }
        const int target = aasworld.reachability[settings.firstreachablearea + top.next].areanum;
        // The step to the next reachability must come before the push below, since push_back may
        // move the frames and leave top dangling.
        top.next++;
        // Reachabilities to area 0 are passed over, because AAS_FloodVisit would reject 0 as out
        // of range and fail the pass.
        if (!target) continue;
        result = AAS_FloodVisit(target, clusternum);
        if (result == FLOOD_FAIL) return 0;
        if (result == FLOOD_ADDED) stack.push_back({target, 0});
    }
    return 1;
}

// Reduces the result to exactly 0 or 1, so it can be compared with the group number in the
// numbering loops.
static int AAS_ClusterAreaReachability(int areanum) { return AAS_AreaReachability(areanum) != 0; }

// Numbers one group of the cluster's portals: those whose area has
// reachabilities or those without.
static void AAS_NumberPortalGroup(int clusternum, int withreach) {
    aas_cluster_s *cluster = &aasworld.clusters[clusternum];
    for (int i = 0; i < cluster->numportals; i++) {
        const int index = cluster->firstportal + i;
        if (index < 0 || index >= aasworld.portalindex.count) break;
        aas_portal_s *portal = &aasworld.portals[aasworld.portalindex[index]];
        if (AAS_ClusterAreaReachability(portal->areanum) != withreach) continue;
        // A portal belongs to two clusters and has a number in each: slot 0 for its front cluster,
        // slot 1 for its back cluster.
        const int side = portal->frontcluster == clusternum ? 0 : 1;
        portal->clusterareanum[side] = cluster->numareas++;
        if (withreach) cluster->numreachabilityareas++;
    }
}

// Numbers members with reachabilities first, then portals with them, then members and portals
// without. The numbers below numreachabilityareas thus belong to areas with reachabilities. With 3
// such members, 1 such portal and 2 members without, the members get 0 to 2, the portal 3 and the
// rest 4 and 5, and numreachabilityareas is 4.
void AAS_NumberClusterAreas(int clusternum) {
    aas_cluster_s *cluster = &aasworld.clusters[clusternum];
    cluster->numareas = 0;
    cluster->numreachabilityareas = 0;
    for (int group = 1; group >= 0; group--) {
        for (int i = 1; i < aasworld.areas.count; i++) {
            // Portal areas hold a negative number in this field, so they are passed over here and
            // numbered through the portal list instead.
            if (aasworld.areasettings[i].cluster != clusternum) continue;
            if (AAS_ClusterAreaReachability(i) != group) continue;
            aasworld.areasettings[i].clusterareanum = cluster->numareas++;
            if (group) cluster->numreachabilityareas++;
        }
        AAS_NumberPortalGroup(clusternum, group);
    }
}

// Continues from the present numareas, so the portals are numbered behind whatever has been
// counted already. The count of reachability areas is left alone.
void AAS_NumberClusterPortals(int clusternum) {
    aas_cluster_s *cluster = &aasworld.clusters[clusternum];
    for (int i = 0; i < cluster->numportals; i++) {
        const int index = cluster->firstportal + i;
        if (index < 0 || index >= aasworld.portalindex.count) break;
        aas_portal_s *portal = &aasworld.portals[aasworld.portalindex[index]];
        portal->clusterareanum[portal->frontcluster == clusternum ? 0 : 1] = cluster->numareas++;
    }
}

// Also wipes the negative portal numbers. A pass has to start from this state, because the flood
// takes any positive number for an existing membership.
void AAS_RemoveClusterAreas(void) {
    for (int i = 1; i < aasworld.areas.count; i++) aasworld.areasettings[i].cluster = 0;
}

// Portal areas keep their negative numbers, as these do not match a cluster number.
void AAS_ClearCluster(int clusternum) {
    for (int i = 1; i < aasworld.areas.count; i++) {
        if (aasworld.areasettings[i].cluster == clusternum) aasworld.areasettings[i].cluster = 0;
    }
}

// Sets matching sides back to 0, the value AAS_UpdatePortal reads as free to fill.
void AAS_RemovePortalsClusterReference(int clusternum) {
    for (int i = 1; i < aasworld.portals.count; i++) {
        if (aasworld.portals[i].frontcluster == clusternum) aasworld.portals[i].frontcluster = 0;
        if (aasworld.portals[i].backcluster == clusternum) aasworld.portals[i].backcluster = 0;
    }
}

// Clears just the cluster portal flag; view portal and route portal flags stay.
void AAS_RemoveAllPortals(void) {
    for (int i = 1; i < aasworld.areas.count; i++) aasworld.areasettings[i].contents &= ~AREACONTENTS_CLUSTERPORTAL;
}

// An unassigned, non-portal area with a reachability into an assigned
// non-portal area; 0 when there is none.
static int AAS_NextAreaIntoCluster(void) {
    for (int i = 1; i < aasworld.areas.count; i++) {
        const aas_areasettings_s &settings = aasworld.areasettings[i];
        if (settings.cluster || (settings.contents & AREACONTENTS_CLUSTERPORTAL)) continue;
        for (int j = 0; j < settings.numreachableareas; j++) {
            const int target = aasworld.reachability[settings.firstreachablearea + j].areanum;
            // A path into a portal does not count, since portals are the borders between clusters
            // and following them would merge both sides.
            if (!AreaInRange(target) || IsClusterPortal(target)) continue;
            if (aasworld.areasettings[target].cluster) return i;
        }
    }
    return 0;
}

int AAS_FindClusters(void) {
    AAS_RemoveClusterAreas();
    for (int i = 1; i < aasworld.areas.count; i++) {
        const aas_areasettings_s &settings = aasworld.areasettings[i];
        // An area without reachabilities does not start a cluster, but it can still join one when
        // another area leads to it.
        if (settings.cluster || !AAS_AreaReachability(i) || (settings.contents & AREACONTENTS_CLUSTERPORTAL)) {
            continue;
        }
        if (aasworld.clusters.count >= AAS_MAX_CLUSTERS) {
            AAS_Error("AAS_MAX_CLUSTERS\n");
            return 0;
        }
        const int clusternum = aasworld.clusters.count;
        // The record is filled just past the counted ones. The count rises only after the cluster
        // is complete, so a failed flood leaves it uncounted.
        aas_cluster_s *cluster = &aasworld.clusters[clusternum];
        cluster->numareas = 0;
        cluster->numreachabilityareas = 0;
        cluster->numportals = 0;
        // Must be read before the flood, which appends this cluster's portals from here on.
        cluster->firstportal = aasworld.portalindex.count;
        if (!AAS_FloodClusterAreas_r(i, clusternum)) return 0;
        // Ends because each successful flood assigns the area it was given, which is then no
        // longer a candidate.
        for (int next; (next = AAS_NextAreaIntoCluster()) != 0;) {
            if (!AAS_FloodClusterAreas_r(next, clusternum)) return 0;
        }
        // Numbering waits until no more areas or portals can join, as the order depends on the
        // full membership.
        AAS_NumberClusterAreas(clusternum);
        aasworld.clusters.count++;
    }
    return 1;
}

// Appends one record per flagged area in area order. AAS_InitClustering sets the count to 1 first,
// which keeps record 0 free.
void AAS_CreatePortals(void) {
    for (int i = 1; i < aasworld.areas.count; i++) {
        if (!IsClusterPortal(i)) continue;
        if (aasworld.portals.count >= AAS_MAX_PORTALS) {
            AAS_Error("AAS_MAX_PORTALS\n");
            return;
        }
        aas_portal_s *portal = &aasworld.portals[aasworld.portals.count++];
        // The arrays are reused between passes, so this removes the front and back clusters left
        // by the previous one.
        memset(portal, 0, sizeof(*portal));
        portal->areanum = i;
    }
}

// ---- candidate portals -----------------------------------------------------------

static const aas_face_s *AreaFace(const aas_area_s &area, int i) {
    // The sign of a face index is dropped because only the face record is wanted here.
    return &aasworld.faces[std::abs(aasworld.faceindex[area.firstface + i])];
}

// The group of the seed area and its neighbours with fewer presence types,
// depth first through non-solid faces; the group's size.
static int AAS_GetAdjacentAreasWithLessPresenceTypes_r(int *areanums, int numareas, int seed) {
    struct Frame {
        int areanum, face;
    };
    areanums[numareas++] = seed;
    std::vector<Frame> stack;
    stack.push_back({seed, 0});
    while (!stack.empty()) {
        Frame &top = stack.back();
        const aas_area_s &area = aasworld.areas[top.areanum];
        if (top.face >= area.numfaces) {
            stack.pop_back();
            continue;
        }
        const aas_face_s *face = AreaFace(area, top.face++);
        if (face->faceflags & FACE_SOLID) continue;
        const int other = face->frontarea != top.areanum ? face->frontarea : face->backarea;
        if (!AreaInRange(other)) continue;
        const int mine = aasworld.areasettings[top.areanum].presencetype;
        const int theirs = aasworld.areasettings[other].presencetype;
        // The neighbour's presence types must be a proper subset of those of the area it is
        // reached from, not of the seed. From 6, a neighbour with 4 is taken; from 4, neighbours
        // with 6 or 4 are not.
        if (!((mine & ~theirs) && !(theirs & ~mine))) continue;
        int j;
        for (j = 0; j < numareas; j++) {
            if (areanums[j] == other) break;
        }
        // Comes before the capacity test, so meeting a known area again is no error when the list
        // is full.
        if (j < numareas) continue;
        if (numareas >= MAX_PORTALAREAS) {
            AAS_Error("MAX_PORTALAREAS\n");
            stack.pop_back();  // the collection from this area ends
            continue;
        }
        areanums[numareas++] = other;
        stack.push_back({other, 0});
    }
    return numareas;
}

// Floods from the first listed area through non-solid faces, moving only between listed areas, and
// succeeds if it reaches them all. An empty list gives 0, a single area 1.
int AAS_ConnectedAreas(const int *areanums, int numareas) {
    if (numareas < 1) return 0;
    if (numareas == 1) return 1;
    // Indexed by position in the list, not by area number.
    std::vector<char> connected(numareas, 0);
    std::vector<int> work;
    connected[0] = 1;
    work.push_back(0);
    while (!work.empty()) {
        const int index = work.back();
        work.pop_back();
        const int areanum = areanums[index];
        const aas_area_s &area = aasworld.areas[areanum];
        for (int i = 0; i < area.numfaces; i++) {
            const aas_face_s *face = AreaFace(area, i);
            if (face->faceflags & FACE_SOLID) continue;
            const int other = face->frontarea == areanum ? face->backarea : face->frontarea;
            for (int j = 0; j < numareas; j++) {
                if (connected[j] || areanums[j] != other) continue;
                // Marked when queued rather than when processed, so a position enters the work
                // list once.
                connected[j] = 1;
                work.push_back(j);
            }
        }
    }
    for (int i = 0; i < numareas; i++) {
        if (!connected[i]) return 0;
    }
    return 1;
}

// Appends a value once; 0 when the list is full.
static int AddOnce(int *list, int *count, int value) {
    // A value already present counts as success even when the list is full.
    for (int i = 0; i < *count; i++) {
        if (list[i] == value) return 1;
    }
    if (*count >= MAX_PORTALAREAS) return 0;
    list[(*count)++] = value;
    return 1;
}

// Accepts a group that works like a doorway: its outer faces lie on two planes, each member
// touches both, the areas beyond each plane hang together, and the two sides share no edge. The
// flags are written after the last test, so a rejected group leaves the world unchanged. Returns
// the size of the group, or 0.
int AAS_CheckAreaForPossiblePortals(int areanum) {
    if (!AreaInRange(areanum)) return 0;
    const aas_areasettings_s &seed = aasworld.areasettings[areanum];
    if ((seed.contents & AREACONTENTS_CLUSTERPORTAL) || !(seed.areaflags & AREA_GROUNDED)) return 0;
    static int areanums[MAX_PORTALAREAS], numareafrontfaces[MAX_PORTALAREAS], numareabackfaces[MAX_PORTALAREAS];
    static int frontfaces[MAX_PORTALAREAS], backfaces[MAX_PORTALAREAS];
    static int frontareas[MAX_PORTALAREAS], backareas[MAX_PORTALAREAS];
    const int numareas = AAS_GetAdjacentAreasWithLessPresenceTypes_r(areanums, 0, areanum);
    if (!numareas) return 0;
    int numfrontfaces = 0, numbackfaces = 0, numfrontareas = 0, numbackareas = 0;
    int frontplanenum = -1, backplanenum = -1;
    for (int i = 0; i < numareas; i++) {
        numareafrontfaces[i] = numareabackfaces[i] = 0;
        const aas_area_s &area = aasworld.areas[areanums[i]];
        for (int j = 0; j < area.numfaces; j++) {
            const int facenum = std::abs(aasworld.faceindex[area.firstface + j]);
            const aas_face_s *face = &aasworld.faces[facenum];
            if (face->faceflags & FACE_SOLID) continue;
            int member = 0;
            for (int k = 0; k < numareas; k++) {
                if (k == i) continue;
                if (face->frontarea == areanums[k] || face->backarea == areanums[k]) member = 1;
            }
            // A face between two members is inside the group and says nothing about its sides.
            if (member) continue;
            const int other = face->frontarea == areanums[i] ? face->backarea : face->frontarea;
            // A portal directly beyond an outer face rejects the group, whether it was flagged
            // beforehand or earlier in the same scan.
            if (AreaInRange(other) && IsClusterPortal(other)) return 0;
            // Planes come in pairs n and n ^ 1, so clearing the lowest bit makes both facings
            // equal: 10 and 11 both give 10.
            const int planenum = face->planenum & ~1;
            // Front and back are named by order of meeting. With outer faces on planes 10, 11, 24
            // and 30, plane 10 becomes the front, 11 joins it, 24 becomes the back, and 30 rejects
            // the group.
            if (frontplanenum < 0 || planenum == frontplanenum) {
                frontplanenum = planenum;
                if (numfrontfaces >= MAX_PORTALAREAS) return 0;
                frontfaces[numfrontfaces++] = facenum;
                if (!AddOnce(frontareas, &numfrontareas, other)) return 0;
                numareafrontfaces[i]++;
            } else if (backplanenum < 0 || planenum == backplanenum) {
                backplanenum = planenum;
                if (numbackfaces >= MAX_PORTALAREAS) return 0;
                backfaces[numbackfaces++] = facenum;
                if (!AddOnce(backareas, &numbackareas, other)) return 0;
                numareabackfaces[i]++;
            } else {
                return 0;
            }
        }
    }
    for (int i = 0; i < numareas; i++) {
        // A member that misses one side would not lead through from front to back.
        if (!numareafrontfaces[i] || !numareabackfaces[i]) return 0;
    }
    // If the areas beyond one side do not connect with each other, the group borders separate
    // regions there, more than the two sides a portal can record.
    if (!AAS_ConnectedAreas(frontareas, numfrontareas)) return 0;
    if (!AAS_ConnectedAreas(backareas, numbackareas)) return 0;
    for (int i = 0; i < numfrontfaces; i++) {
        const aas_face_s *front = &aasworld.faces[frontfaces[i]];
        for (int j = 0; j < numbackfaces; j++) {
            const aas_face_s *back = &aasworld.faces[backfaces[j]];
            for (int k = 0; k < front->numedges; k++) {
                // Edge numbers carry a sign, so the absolute value lets two faces that use an edge
                // in opposite directions still match.
                const int edge = std::abs(aasworld.edgeindex[front->firstedge + k]);
                for (int l = 0; l < back->numedges; l++) {
                    if (std::abs(aasworld.edgeindex[back->firstedge + l]) == edge) return 0;
                }
            }
        }
    }
    for (int i = 0; i < numareas; i++) {
        // The clustering passes may later clear the cluster portal flag again, but they leave the
        // route portal flag set.
        aasworld.areasettings[areanums[i]].contents |= AREACONTENTS_CLUSTERPORTAL | AREACONTENTS_ROUTEPORTAL;
        Log_Write("possible portal: %d\r\n", areanums[i]);
    }
    return numareas;
}

int AAS_FindPossiblePortals(void) {
    int numpossibleportals = 0;
    // The scan order matters: groups accepted early are flagged at once, and the checks of later
    // areas see those flags.
    for (int i = 1; i < aasworld.areas.count; i++) numpossibleportals += AAS_CheckAreaForPossiblePortals(i);
    BotImport().Print(BOTPRINT_MESSAGE, "\r%6d possible portal areas\n", numpossibleportals);
    return numpossibleportals;
}

// Clears the flag of the first portal lacking a side and stops, so one portal is dropped per call.
// Since the front is filled first, a portal touched by no cluster fails the first test and one
// touched by a single cluster the second.
int AAS_TestPortals(void) {
    for (int i = 1; i < aasworld.portals.count; i++) {
        const aas_portal_s &portal = aasworld.portals[i];
        if (!portal.frontcluster) {
            aasworld.areasettings[portal.areanum].contents &= ~AREACONTENTS_CLUSTERPORTAL;
            Log_Write("portal area %d has no front cluster\r\n", portal.areanum);
            return 0;
        }
        if (!portal.backcluster) {
            aasworld.areasettings[portal.areanum].contents &= ~AREACONTENTS_CLUSTERPORTAL;
            Log_Write("portal area %d has no back cluster\r\n", portal.areanum);
            return 0;
        }
    }
    return 1;
}

int AAS_CountForcedClusterPortals(void) {
    int num = 0;
    for (int i = 1; i < aasworld.areas.count; i++) {
        if (IsClusterPortal(i)) {
            Log_Write("area %d is a forced portal area\r\n", i);
            num++;
        }
    }
    BotImport().Print(BOTPRINT_MESSAGE, "%6d forced portal areas\n", num);
    return num;
}

// Keeps a copy of the portal set as it stands before the passes, which may clear cluster portal
// flags but not these.
void AAS_CreateViewPortals(void) {
    for (int i = 1; i < aasworld.areas.count; i++) {
        if (IsClusterPortal(i)) aasworld.areasettings[i].contents |= AREACONTENTS_VIEWPORTAL;
    }
}

// The reverse of AAS_CreateViewPortals: portals dropped by an earlier clustering become candidates
// again.
void AAS_SetViewPortalsAsClusterPortals(void) {
    for (int i = 1; i < aasworld.areas.count; i++) {
        if (aasworld.areasettings[i].contents & AREACONTENTS_VIEWPORTAL) {
            aasworld.areasettings[i].contents |= AREACONTENTS_CLUSTERPORTAL;
        }
    }
}

// The set of portal flags, to see whether a failed pass changed anything.
static void PortalFlags(std::vector<char> &flags) {
    // Refills the whole vector, so nothing from the previous pass remains, and slot 0 stays 0.
    flags.assign(aasworld.areas.count > 0 ? aasworld.areas.count : 0, 0);
    for (int i = 1; i < aasworld.areas.count; i++) flags[i] = IsClusterPortal(i) ? 1 : 0;
}

void AAS_InitClustering(void) {
    aasworld.clusteringpasses = 0;
    if (!aasworld.loaded) return;
    // Cluster 0 is a placeholder, so a count above 1 means the world already has clusters. They
    // are kept unless one of the two variables forces new ones.
    if (aasworld.clusters.count > 1 && !(int)LibVarGetValue("forceclustering") &&
        !(int)LibVarGetValue("forcereachability")) {
        return;
    }
    // The order matters: view portals must be restored before the candidate search, which avoids
    // existing portals, and the full set must be saved as view portals before the passes start
    // clearing flags.
    AAS_SetViewPortalsAsClusterPortals();
    AAS_CountForcedClusterPortals();
    AAS_RemoveClusterAreas();
    AAS_FindPossiblePortals();
    AAS_CreateViewPortals();
    // Cleared arrays of the clustering's maximum sizes replace the world's.
    const int portals = aasworld.portals.Allocate(AAS_MAX_PORTALS, 0);
    const int portalindex = aasworld.portalindex.Allocate(AAS_MAX_PORTALINDEXSIZE, 0);
    const int clusters = aasworld.clusters.Allocate(AAS_MAX_CLUSTERS, 0);
    if (!portals || !portalindex || !clusters) {
        AAS_Error("AAS_InitClustering: no memory for the clusters\n");
        return;
    }
    BotImport().Print(BOTPRINT_MESSAGE, "\r%6d removed portal areas", 0);
    std::vector<char> before, after;
    for (;;) {
        BotImport().Print(BOTPRINT_MESSAGE, "\r%6d", aasworld.clusteringpasses);
        // Portals and clusters start at 1 because 0 means none in the fields that refer to them.
        // The portal index is a plain list and starts empty.
        aasworld.portals.count = 1;
        aasworld.portalindex.count = 0;
        aasworld.clusters.count = 1;
        // The records must exist before the flood, as AAS_UpdatePortal looks a portal up by its
        // area.
        AAS_CreatePortals();
        aasworld.clusteringpasses++;
        PortalFlags(before);
        // AAS_TestPortals judges the sides that the floods filled in, so it runs second and only
        // after they succeeded.
        if (AAS_FindClusters() && AAS_TestPortals()) break;
        PortalFlags(after);
        // A pass that removed no portal would fail the same way again.
        if (before == after) {
            AAS_Error("AAS_InitClustering: a clustering pass failed without removing a portal\n");
            break;
        }
        // A failed pass that gets this far removed a portal, and there are fewer portal areas than
        // areas, so this limit is a backstop behind the comparison above.
        if (aasworld.clusteringpasses > aasworld.areas.count) {
            AAS_Error("AAS_InitClustering: no clustering after %d passes\n", aasworld.clusteringpasses);
            break;
        }
    }
    BotImport().Print(BOTPRINT_MESSAGE, "\n");
    aasworld.savefile = ktrue;
    for (int i = 1; i < aasworld.portals.count; i++) {
        Log_Write("portal %d: area %d\r\n", i, aasworld.portals[i].areanum);
    }
    BotImport().Print(BOTPRINT_MESSAGE, "%6d portals created\n", aasworld.portals.count);
    BotImport().Print(BOTPRINT_MESSAGE, "%6d clusters created\n", aasworld.clusters.count);
    for (int i = 1; i < aasworld.clusters.count; i++) {
        BotImport().Print(BOTPRINT_MESSAGE, "cluster %d has %d reachability areas\n", i,
                          aasworld.clusters[i].numreachabilityareas);
    }
    // The sums are 64 bits wide because squared area counts can exceed 32 bits; they are cut to 32
    // for printing.
    int64_t total = 0, squares = 0;
    for (int i = 0; i < aasworld.clusters.count; i++) {
        const int64_t n = aasworld.clusters[i].numreachabilityareas;
        total += n;
        squares += n * n;
    }
    BotImport().Print(BOTPRINT_MESSAGE, "%6i total reachability areas\n", (int)(uint32_t)total);
    // Clusters with 10 and 20 reachability areas and a portal count of 3 give a total of 30 and
    // squares of 500, so 3 * (500 + 30 * 3) = 1770 is printed. The squares make a few large
    // clusters cost more than many small ones.
    BotImport().Print(BOTPRINT_MESSAGE, "%6i AAS memory/CPU usage (the lower the better)\n",
                      (int)(uint32_t)(3 * (squares + total * aasworld.portals.count)));
}
