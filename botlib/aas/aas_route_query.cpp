// Route queries over the routing caches: travel times and first
// reachabilities toward a goal area, route predictions, and access to single
// reachabilities.
#include "botlib/aas/aas_route.h"
#include "botlib/base/lib_local.h"

#include <cmath>
#include <cstring>
#include <vector>

// Finds the way between areas of the loaded world by combining travel times that the routing
// caches hold per cluster and per portal. AAS_AreaRouteToGoalArea does the central lookup, and the
// travel time, reachability, prediction, random goal and cache filling functions all go through
// it. The hide search instead expands over the reachabilities itself, and the remaining functions
// read the world arrays or do plain geometry. World and caches are shared state in aasworld and
// aasroute, so both must be set up before a route is asked for. Zero stands throughout for no
// area, no reachability or no route.
static int RoutingUsable(void) { return aasworld.initialized && AAS_RoutingReady(); }

// Returns 1 with the time and the first reachability to take, or 0 with both outputs zero. Tries a
// route inside one shared cluster first, then one through the portals.
int AAS_AreaRouteToGoalArea(int areanum, const float *origin, int goalareanum, int travelflags, int *traveltime,
                            int *reachnum) {
    *traveltime = 0;
    *reachnum = 0;
    if (!RoutingUsable()) return 0;
    // Standing in the goal area is a success with time 1, because time 0 means no route; the
    // reachability stays 0 since there is nothing to travel.
    if (areanum == goalareanum) {
        *traveltime = 1;
        return 1;
    }
    if (areanum <= 0 || areanum >= aasworld.areas.count) {
        if (BotLibGlobals().developer) {
            BotImport().Print(BOTPRINT_ERROR, "AAS_AreaTravelTimeToGoalArea: areanum %d out of range\n", areanum);
        }
        return 0;
    }
    if (goalareanum <= 0 || goalareanum >= aasworld.areas.count) {
        if (BotLibGlobals().developer) {
            BotImport().Print(BOTPRINT_ERROR, "AAS_AreaTravelTimeToGoalArea: goalareanum %d out of range\n",
                              goalareanum);
        }
        return 0;
    }
    // Old caches go before any cache pointer is fetched, so this trimming cannot take away one
    // that is used further down.
    AAS_FreeOldCaches();
    // Travel flags list what a route may use. A start or goal that is itself marked do-not-enter
    // would otherwise shut out its own route, so the flag is granted for this query.
    if (AAS_AreaDoNotEnter(areanum) || AAS_AreaDoNotEnter(goalareanum)) travelflags |= TRAVELFLAG_DONOTENTER;
    int clusternum = aasworld.areasettings[areanum].cluster;
    int goalclusternum = aasworld.areasettings[goalareanum].cluster;
    // An area no cluster reached has no route.
    if (!clusternum || !goalclusternum) return 0;
    const aas_areasettings_s &settings = aasworld.areasettings[areanum];
    // A positive cluster number is a plain cluster, a negative one is a negated portal number, and
    // a portal belongs to both its front and back cluster. Start cluster 4 and goal -7 share
    // cluster 4 if portal 7 has it on either side. Two portal areas leave this at 0 and go by the
    // portal cache.
    int incluster = 0;
    if (clusternum < 0 && goalclusternum > 0) {
        const aas_portal_s &portal = aasworld.portals[-clusternum];
        if (portal.frontcluster == goalclusternum || portal.backcluster == goalclusternum) incluster = goalclusternum;
    } else if (clusternum > 0 && goalclusternum < 0) {
        const aas_portal_s &portal = aasworld.portals[-goalclusternum];
        if (portal.frontcluster == clusternum || portal.backcluster == clusternum) incluster = clusternum;
    } else if (clusternum > 0 && clusternum == goalclusternum) {
        incluster = clusternum;
    }
    if (incluster) {
        aas_routingcache_s *cache = AAS_GetAreaRoutingCache(incluster, goalareanum, travelflags);
        if (!cache) return 0;
        const int clusterareanum = AAS_ClusterAreaNum(incluster, areanum);
        // An area cache has entries just for the cluster's reachability areas, which take the
        // numbers from 0 up to that count, so a number past it must not index the arrays.
        if (clusterareanum < 0 || clusterareanum >= aasworld.clusters[incluster].numreachabilityareas) return 0;
        const int t = cache->traveltimes[clusterareanum];
        // The cache stores an offset into the area's own reachabilities: with a first reachability
        // of 120 and a stored 3, the result is 123. A time of 0 is no failure yet, since the route
        // may still lead out of the cluster and back in, so control falls through to the portals.
        if (t) {
            *reachnum = settings.firstreachablearea + cache->reachabilities[clusterareanum];
            *traveltime = t;
            if (origin) {
                *traveltime += AAS_AreaTravelTime(areanum, origin, aasworld.reachability[*reachnum].start);
            }
            return 1;
        }
    }
    // A goal that is a portal lies in two clusters; the front one is used to look up its portal
    // cache.
    if (goalclusternum < 0) goalclusternum = aasworld.portals[-goalclusternum].frontcluster;
    aas_routingcache_s *portalcache = AAS_GetPortalRoutingCache(goalclusternum, goalareanum, travelflags);
    if (!portalcache) return 0;
    // A start that is a portal has its own entry in the portal cache, so no walk to a portal is
    // added. The origin is not used here, and the time leaves out the way from it.
    if (clusternum < 0) {
        const int portalnum = -clusternum;
        if (!portalcache->traveltimes[portalnum]) return 0;
        *traveltime = portalcache->traveltimes[portalnum];
        *reachnum = settings.firstreachablearea + portalcache->reachabilities[portalnum];
        return 1;
    }
    // From inside a cluster the route must leave through one of its portals, so each is priced as
    // portal to goal, plus area to portal, plus the portal's own maximum time. With 200 + 50 + 10
    // = 260 for one and 150 + 80 + 20 = 250 for another, the second wins.
    int besttime = 0, bestreachnum = 0;
    const aas_cluster_s &cluster = aasworld.clusters[clusternum];
    for (int i = 0; i < cluster.numportals; i++) {
        const int index = cluster.firstportal + i;
        if (index < 0 || index >= aasworld.portalindex.count) break;
        const int portalnum = aasworld.portalindex[index];
        if (portalnum <= 0 || portalnum >= aasworld.portals.count) continue;
        if (!portalcache->traveltimes[portalnum]) continue;
        aas_routingcache_s *cache =
            AAS_GetAreaRoutingCache(clusternum, aasworld.portals[portalnum].areanum, travelflags);
        if (!cache) continue;
        const int clusterareanum = AAS_ClusterAreaNum(clusternum, areanum);
        if (clusterareanum < 0 || clusterareanum >= cluster.numreachabilityareas) continue;
        if (!cache->traveltimes[clusterareanum]) continue;
        int t = portalcache->traveltimes[portalnum] + cache->traveltimes[clusterareanum] +
                aasroute.portalmaxtraveltimes[portalnum];
        const int candidate = settings.firstreachablearea + cache->reachabilities[clusterareanum];
        // The walk from the origin depends on which reachability is taken, so it has to be in the
        // sum before portals are compared.
        if (origin) t += AAS_AreaTravelTime(areanum, origin, aasworld.reachability[candidate].start);
        // A best time of 0 means nothing found yet; on equal times the earlier portal is kept.
        if (!besttime || t < besttime) {
            besttime = t;
            bestreachnum = candidate;
        }
    }
    if (!besttime) return 0;
    *traveltime = besttime;
    *reachnum = bestreachnum;
    return 1;
}

int AAS_AreaTravelTimeToGoalArea(int areanum, float *origin, int goalareanum, int travelflags) {
    int traveltime, reachnum;
    if (AAS_AreaRouteToGoalArea(areanum, origin, goalareanum, travelflags, &traveltime, &reachnum)) return traveltime;
    return 0;
}

// Gives 0 both when there is no route and when start and goal are the same area, so a caller that
// must tell them apart has to compare the areas.
int AAS_AreaReachabilityToGoalArea(int areanum, float *origin, int goalareanum, int travelflags) {
    int traveltime, reachnum;
    if (AAS_AreaRouteToGoalArea(areanum, origin, goalareanum, travelflags, &traveltime, &reachnum)) return reachnum;
    return 0;
}

// Walks the route one reachability at a time, asking for a new route from where each one ends.
// Returns 1 when the goal or a stop event is reached, and 0 without a route or at a limit. After a
// 0 the result holds the progress made so far, but if the first step already fails, endarea still
// names the goal.
int AAS_PredictRoute(aas_predictroute_s *route, int areanum, float *origin, int goalareanum, int travelflags,
                     int maxareas, int maxtime, int stopevent, int stopcontents, int stoptfl, int stopareanum) {
    route->stopevent = 0;
    route->endarea = goalareanum;
    route->endcontents = 0;
    route->endtravelflags = 0;
    VectorCopy(origin, route->endpos);
    route->time = 0;
    int curareanum = areanum;
    vec3_t curorigin;
    VectorCopy(origin, curorigin);
    if (areanum == goalareanum) return 1;
    if (maxareas < 0 || aasworld.areas.count <= 0) return 0;
    for (int i = 0;; i++) {
        int traveltime, reachnum;
        if (!AAS_AreaRouteToGoalArea(curareanum, curorigin, goalareanum, travelflags, &traveltime, &reachnum) ||
            !reachnum) {
            route->stopevent = ROUTESTOP_NOROUTE;
            return 0;
        }
        const aas_reachability_s &reach = aasworld.reachability[reachnum];
        // Time is counted from the actual step, the walk to the reachability plus its own travel
        // time, and not from the estimate for the whole route.
        const int steptime = AAS_AreaTravelTime(curareanum, curorigin, reach.start) + reach.traveltime;
        const int reachflag = AAS_TravelFlagForType(reach.traveltype);
        if (stopevent & ROUTESTOP_USETRAVELTYPE) {
            // A forbidden way of travelling stops the prediction before it is used: the end is the
            // reachability's start and this step's time is not added. The contents test below is
            // met on arrival, so it reports the far end and adds the step.
            if (reachflag & stoptfl) {
                route->endarea = curareanum;
                route->stopevent = ROUTESTOP_USETRAVELTYPE;
                route->endcontents = aasworld.areasettings[curareanum].contents;
                route->endtravelflags = reachflag;
                VectorCopy(reach.start, route->endpos);
                return 1;
            }
            const int contentsflags = AAS_AreaContentsTravelFlags(reach.areanum);
            if (contentsflags & stoptfl) {
                route->endarea = reach.areanum;
                route->stopevent = ROUTESTOP_USETRAVELTYPE;
                route->endcontents = aasworld.areasettings[reach.areanum].contents;
                route->endtravelflags = contentsflags;
                VectorCopy(reach.end, route->endpos);
                route->time += steptime;
                return 1;
            }
        }
        const aas_reachabilityareas_s &pass = aasroute.reachabilityareas[reachnum];
        // Runs one past the areas the reachability passes through, so that the last turn tests the
        // area it ends in. With two passed areas, j is 0 and 1 for those and 2 for reach.areanum.
        for (int j = 0; j <= pass.numareas; j++) {
            const int testarea = j < pass.numareas ? aasroute.reachabilityareaindex[pass.firstarea + j] : reach.areanum;
            if (testarea <= 0 || testarea >= aasworld.areas.count) continue;
            const int contents = aasworld.areasettings[testarea].contents;
            // Contents are tested before the area number, so when both events fit the same area
            // this one is reported. Its end is the reachability's far end with the step time
            // added, even if the area is merely passed through.
            if ((stopevent & ROUTESTOP_ENTERCONTENTS) && (contents & stopcontents)) {
                route->endarea = testarea;
                route->stopevent = ROUTESTOP_ENTERCONTENTS;
                route->endcontents = contents;
                VectorCopy(reach.end, route->endpos);
                route->time += steptime;
                return 1;
            }
            // Unlike the contents event, this one ends at the reachability's start and leaves out
            // the step's time.
            if ((stopevent & ROUTESTOP_ENTERAREA) && testarea == stopareanum) {
                route->endarea = testarea;
                route->stopevent = ROUTESTOP_ENTERAREA;
                route->endcontents = contents;
                VectorCopy(reach.start, route->endpos);
                return 1;
            }
        }
        route->time += steptime;
        route->endarea = reach.areanum;
        route->endcontents = aasworld.areasettings[reach.areanum].contents;
        route->endtravelflags = reachflag;
        VectorCopy(reach.end, route->endpos);
        curareanum = reach.areanum;
        VectorCopy(reach.end, curorigin);
        // The limit is tested after the step is booked, so the reported time can exceed maxtime.
        // The step that breaks the limit still counts as success if it arrives at the goal.
        if (maxtime && route->time > maxtime) return curareanum == goalareanum;
        if (curareanum == goalareanum) return 1;
        // A maxareas of 0 sets no limit of its own; the number of areas then bounds the steps, so
        // a route that runs in circles still ends.
        if ((maxareas && i + 1 >= maxareas) || i + 1 >= aasworld.areas.count) return 0;
    }
}

// Copies the reachability out; a number out of range gives a zeroed record instead of an error.
void AAS_ReachabilityFromNum(int num, aas_reachability_s *reach) {
    if (!aasworld.initialized || num < 0 || num >= aasworld.reachability.count) {
        memset(reach, 0, sizeof(*reach));
        return;
    }
    memcpy(reach, &aasworld.reachability[num], sizeof(*reach));
}

// Steps through an area's reachabilities: pass 0 for the first, then the last result, until 0
// comes back. With first 40 and count 3 the results are 40, 41, 42, 0.
int AAS_NextAreaReachability(int areanum, int reachnum) {
    if (!aasworld.initialized) return 0;
    if (areanum <= 0 || areanum >= aasworld.areas.count) {
        BotImport().Print(BOTPRINT_ERROR, "AAS_NextAreaReachability: areanum %d out of range\n", areanum);
        return 0;
    }
    const aas_areasettings_s &settings = aasworld.areasettings[areanum];
    if (!reachnum) return settings.firstreachablearea;
    if (reachnum < settings.firstreachablearea) {
        BotImport().Print(BOTPRINT_FATAL, "AAS_NextAreaReachability: reachnum < settings->firstreachableara");
        return 0;
    }
    reachnum++;
    if (reachnum >= settings.firstreachablearea + settings.numreachableareas) return 0;
    return reachnum;
}

// Steps through the elevator and bobbing reachabilities of one model. Start with 0, pass the last
// result to go on, and 0 ends the search; reachability 0 itself is skipped.
int AAS_NextModelReachability(int num, int modelnum) {
    if (num <= 0) {
        num = 1;
    } else if (num >= aasworld.reachability.count) {
        return 0;
    } else {
        num++;
    }
    for (int i = num; i < aasworld.reachability.count; i++) {
        const aas_reachability_s &reach = aasworld.reachability[i];
        // The travel type can carry extra bits, which are masked off before comparing.
        const int type = reach.traveltype & TRAVELTYPE_MASK;
        if (type == TRAVEL_ELEVATOR && reach.facenum == modelnum) return i;
        // For bobbing movers just the low 16 bits of facenum are the model: 0x00050007 belongs to
        // model 7.
        if (type == TRAVEL_FUNCBOB && (reach.facenum & 0x0000FFFF) == modelnum) return i;
    }
    return 0;
}

// Picks a random area and scans on from there until one is reachable and fit to stand or swim in.
// The outputs are written just on success.
int AAS_RandomGoalArea(int areanum, int travelflags, int *goalareanum, vec3_t goalorigin) {
    if (areanum <= 0 || areanum >= aasworld.areas.count || !AAS_AreaReachability(areanum)) return 0;
    int n = (int)((float)aasworld.areas.count * K_flrand(0.0f, 1.0f));
    for (int i = 0; i < aasworld.areas.count; i++, n++) {
        // Area 0 is not a valid area, so the scan wraps to 1. With 100 areas and a start at 50 it
        // takes 50 to 99, then 1 to 50, and so misses none.
        if (n <= 0 || n >= aasworld.areas.count) n = 1;
        if (!AAS_AreaReachability(n)) continue;
        int t, reachnum;
        if (!AAS_AreaRouteToGoalArea(areanum, aasworld.areas[areanum].center, n, travelflags, &t, &reachnum) ||
            t <= 0) {
            continue;
        }
        // In water the centre itself can serve as the goal; elsewhere a floor has to be found
        // below it.
        if (AAS_AreaSwim(n)) {
            *goalareanum = n;
            VectorCopy(aasworld.areas[n].center, goalorigin);
            return 1;
        }
        vec3_t start, end;
        VectorCopy(aasworld.areas[n].center, start);
        if (!AAS_PointAreaNum(start)) {
            Log_Write("area %d center %f %f %f in solid?", n, start[0], start[1], start[2]);
        }
        VectorCopy(start, end);
        end[2] -= 300;
        // Drops a crouching box up to 300 units from the centre. The spot counts if the box starts
        // free, hits something and comes to rest in the same area, and if that area has more than
        // 300 of ground face area.
        aas_trace_s trace = AAS_TraceClientBBox(start, end, PRESENCE_CROUCH, -1);
        if (!trace.startsolid && trace.fraction < 1 && AAS_PointAreaNum(trace.endpos) == n) {
            const float total = AAS_AreaGroundFaceArea(n);
            if (total > 300) {
                *goalareanum = n;
                VectorCopy(trace.endpos, goalorigin);
                return 1;
            }
        }
    }
    return 0;
}

int AAS_AreaVisible(int, int) { return 0; }
int AAS_BridgeWalkable(int) { return 0; }

// Distance to the endless line through v1 and v2, as the projection is not clamped to the segment.
// For v1 (0,0,0), v2 (10,0,0) and point (15,5,0), t is 150 / 100 = 1.5, the foot is (15,0,0) and
// the distance 5. If v1 equals v2, it is the distance to v1.
float DistancePointToLine(vec3_t v1, vec3_t v2, vec3_t point) {
    vec3_t vec, p2;
    VectorSubtract(v2, v1, vec);
    vec3_t d;
    VectorSubtract(point, v1, d);
    const float len = DotProduct(vec, vec);
    const float t = len > 0 ? DotProduct(d, vec) / len : 0;
    VectorMA(v1, t, vec, p2);
    VectorSubtract(point, p2, d);
    return VectorLength(d);
}

// Spreads out from areanum over the allowed reachabilities, adding cost for moves that bring one
// nearer to the enemy. Returns the area with the lowest cost found, or 0 if none can be entered.
int AAS_NearestHideArea(int, vec3_t origin, int areanum, int enemynum, vec3_t enemyorigin, int enemyareanum,
                        int travelflags) {
    (void)enemynum;
    if (!RoutingUsable() || areanum <= 0 || areanum >= aasworld.areas.count) return 0;
    std::vector<uint16_t> hidetraveltimes(aasworld.areas.count, 0);
    std::vector<aas_routingupdate_s> updates(aasworld.areas.count);
    // Holds the point at which each area was entered, so the next walk is measured from there.
    // These arrays are sized once, because the queue works with pointers into updates.
    std::vector<float> positions((size_t)aasworld.areas.count * 3);
    for (aas_routingupdate_s &u : updates) memset(&u, 0, sizeof(u));
    aas_routingupdate_s *start = &updates[areanum];
    start->areanum = areanum;
    VectorCopy(origin, &positions[(size_t)areanum * 3]);
    start->tmptraveltime = 0;
    aas_updatequeue_s queue(start);
    int besttraveltime = 0, bestarea = 0;
    while (aas_routingupdate_s *cur = queue.pop()) {
        const float *curpos = &positions[(size_t)cur->areanum * 3];
        const aas_areasettings_s &settings = aasworld.areasettings[cur->areanum];
        for (int i = 0; i < settings.numreachableareas; i++) {
            const aas_reachability_s &reach = aasworld.reachability[settings.firstreachablearea + i];
            const int target = reach.areanum;
            if (target <= 0 || target >= aasworld.areas.count) continue;
            if (AAS_TravelFlagForType(reach.traveltype) & ~travelflags) continue;
            if (AAS_AreaContentsTravelFlags(target) & ~travelflags) continue;
            if (target == enemyareanum) continue;
            uint16_t t = AAS_SaturatedTime((int64_t)cur->tmptraveltime +
                                           AAS_AreaTravelTime(cur->areanum, curpos, reach.start) + reach.traveltime);
            vec3_t dir, proj, v;
            VectorSubtract(reach.end, curpos, dir);
            const float len = DotProduct(dir, dir);
            VectorSubtract(enemyorigin, curpos, v);
            // Projects the enemy onto the line of this move to find how near the move comes to
            // him. If the projection falls outside the move, the far end is measured instead:
            // moving from x 0 to 100 with the enemy at 150, the distance is 50.
            const float f = len > 0 ? DotProduct(v, dir) / len : 0;
            VectorMA(curpos, f, dir, proj);
            int beyond = 0;
            for (int j = 0; j < 3; j++) {
                if ((proj[j] > curpos[j] + 0.1f && proj[j] > reach.end[j] + 0.1f) ||
                    (proj[j] < curpos[j] - 0.1f && proj[j] < reach.end[j] - 0.1f)) {
                    beyond = 1;
                }
            }
            VectorSubtract(enemyorigin, beyond ? reach.end : proj, v);
            const float d2 = VectorLength(v);
            // A move that passes within 40 units of the enemy is not taken at all.
            if (d2 < 40) continue;
            VectorSubtract(enemyorigin, curpos, v);
            const float d1 = VectorLength(v);
            if (d2 < d1) {
                // Each unit nearer to the enemy costs 10: going from 500 to 300 away adds 2000.
                // The surcharge is capped before the conversion, and the sum again before it goes
                // into 16 bits.
                const float extra = (d1 - d2) * 10;
                t = AAS_SaturatedTime((int64_t)t + (extra < 65535 ? (int64_t)extra : 65535));
            }
            // An accepted area becomes the answer at once, so anything not cheaper than the best
            // so far is dropped. This also keeps the spread short.
            if (besttraveltime && t >= besttraveltime) continue;
            if (!hidetraveltimes[target] || hidetraveltimes[target] > t) {
                besttraveltime = t;
                bestarea = target;
                hidetraveltimes[target] = t;
                aas_routingupdate_s *next = &updates[target];
                next->areanum = target;
                next->tmptraveltime = t;
                VectorCopy(reach.end, &positions[(size_t)target * 3]);
                queue.push(next);
            }
        }
    }
    return bestarea;
}

// Asks for the route between each ordered pair of areas that have reachabilities and drops the
// answers; the gain is the caches built on the way. The work grows with the square of the area
// count.
void AAS_CreateAllRoutingCache(void) {
    const int wasinitialized = aasworld.initialized;
    // Route queries refuse to work while the world is not marked initialized, so the mark is set
    // for the run and put back at the end.
    aasworld.initialized = ktrue;
    BotImport().Print(BOTPRINT_MESSAGE, "AAS_CreateAllRoutingCache\n");
    for (int i = 1; i < aasworld.areas.count; i++) {
        if (!AAS_AreaReachability(i)) continue;
        for (int j = 1; j < aasworld.areas.count; j++) {
            if (i == j || !AAS_AreaReachability(j)) continue;
            // Caches are fetched by travel flags, so this warms them for this one set of flags,
            // with do-not-enter added where an end needs it.
            AAS_AreaTravelTimeToGoalArea(i, aasworld.areas[i].center, j, 0x11c0fbe);
        }
    }
    aasworld.initialized = wasinitialized;
}
