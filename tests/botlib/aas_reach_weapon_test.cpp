// Weapon reachabilities over generated levels on a prepared calculation: the
// weapon jump areas marked at preparation (items dropped and mapped to their
// best area, jump pad areas), rocket jumps onto a ledge 100 up but not 50,
// grapple pulls up to a far wall that stop at sky, and the grapple pass only
// while "grapplereach" is set.
#include "botlib/aas/aas_reach_local.h"
#include "botlib/aas/aas_reach_weapon.h"
#include "tests/botlib/aas_fixture.h"

#include <cmath>

using bottest::AreaWorld;
using bottest::Fake;

namespace {

const char kWorld[] = "{\n\"classname\" \"worldspawn\"\n}\n";

std::string Item(const std::string &classname, const std::string &origin, const std::string &extra = "") {
    return "{\n\"classname\" \"" + classname + "\"\n\"origin\" \"" + origin + "\"\n" + extra + "}\n";
}

// A room (floor 0, x 0 to 256) beside a ledge whose floor lies `height` up,
// and a jump pad square of one area in the room's corner.
aasw::Desc LedgeLevel(float height, const std::string &entities) {
    aasw::Desc desc;
    aasw::Box room, ledge, pad;
    room.mins = {0, 0, 0};
    room.maxs = {256, 256, 256};
    ledge.mins = {256, 0, height};
    ledge.maxs = {512, 256, 256};
    pad.mins = {0, 0, 0};
    pad.maxs = {30, 30, 40};
    pad.contents = AREACONTENTS_JUMPPAD;
    desc.boxes = {room, ledge, pad};
    desc.entities = kWorld + entities;
    return desc;
}

class WeaponReach : public AreaWorld {
protected:
    void prepare(const aasw::Desc &desc) {
        setVar("forcereachability", "1");
        ASSERT_EQ(loadLevel("weapon" + std::to_string(levels++), desc), 0) << prints();
        ASSERT_NE(aasworld.areareachability, nullptr);
    }
    static int area(float x, float y, float z) {
        vec3_t p = {x, y, z};
        return AAS_PointAreaNum(p);
    }
    static int flags(int areanum) { return aasworld.areasettings[areanum].areaflags; }
    static std::vector<aas_lreachability_s> from(int areanum, int traveltype) {
        std::vector<aas_lreachability_s> out;
        for (aas_lreachability_s *r = aasworld.areareachability[areanum]; r; r = r->next) {
            if ((r->traveltype & TRAVELTYPE_MASK) == traveltype) out.push_back(*r);
        }
        return out;
    }
    int levels = 0;
};

}  // namespace

TEST_F(WeaponReach, ItemsAndJumpPadsMarkWeaponJumpAreas) {
    prepare(LedgeLevel(100, Item("weapon_rocket_launcher", "400 128 130") + Item("weapon_shotgun", "128 128 60")));
    EXPECT_NE(prints().find("1:2 weapon jump areas\n"), std::string::npos) << prints();
    const int ledge = area(400, 128, 130), pad = area(30, 30, 28), floor = area(128, 128, 60);
    EXPECT_TRUE(flags(ledge) & AREA_WEAPONJUMP);
    EXPECT_TRUE(flags(pad) & AREA_WEAPONJUMP);
    EXPECT_FALSE(flags(floor) & AREA_WEAPONJUMP);  // not one of the seven

    // An item in solid is reported and still counted; a suspended one is not
    // dropped first.
    exports->BotLibShutdown();
    Fake().prints.clear();
    prepare(LedgeLevel(100, Item("item_health", "400 128 50") +
                                Item("item_armor_body", "128 128 200", "\"spawnflags\" \"1\"\n")));
    EXPECT_NE(prints().find("1:item_health in solid at (400.0 128.0 50.0)\n"), std::string::npos) << prints();
    EXPECT_NE(prints().find("1:3 weapon jump areas\n"), std::string::npos) << prints();
    EXPECT_TRUE(flags(area(128, 128, 150)) & AREA_WEAPONJUMP);  // 200 dropped 50 by the best area, not to the floor
}

TEST_F(WeaponReach, RocketJumpOntoALedge100UpButNot50) {
    struct Case {
        float height;
        int expected;
    };
    for (const Case &c : {Case{100, 1}, Case{50, 0}}) {
        prepare(LedgeLevel(c.height, Item("weapon_rocket_launcher", "400 128 " + std::to_string(c.height + 30))));
        const int floor = area(128, 128, 28), ledge = area(400, 128, c.height + 30);
        ASSERT_NE(floor, 0);
        ASSERT_TRUE(flags(ledge) & AREA_WEAPONJUMP);
        EXPECT_EQ(AAS_Reachability_WeaponJump(floor, ledge), c.expected) << c.height;
        const auto found = from(floor, TRAVEL_ROCKETJUMP);
        ASSERT_EQ((int)found.size(), c.expected) << c.height;
        if (c.expected) {
            EXPECT_EQ(found[0].areanum, ledge);
            EXPECT_EQ(found[0].traveltime, 500);
            EXPECT_NEAR(found[0].start[2], 24.25f, 0.01f);  // the area's centre dropped to the floor
            EXPECT_FLOAT_EQ(found[0].end[2], c.height + 24);  // a ground face centre
        }
        // Never down, and never into an unmarked area.
        EXPECT_EQ(AAS_Reachability_WeaponJump(ledge, floor), 0);
        aasworld.areasettings[ledge].areaflags &= ~AREA_WEAPONJUMP;
        EXPECT_EQ(AAS_Reachability_WeaponJump(floor, ledge), 0);
        exports->BotLibShutdown();
    }
}

namespace {

// The room beside a low ledge (floor 16) whose far wall at x 512 is in reach
// of a hook from the room's floor; optionally every wall is sky.
aasw::Desc GrappleLevel(bool sky) {
    aasw::Desc desc = LedgeLevel(16, "");
    if (sky) desc.sky.push_back({{-10000, -10000, -10000}, {10000, 10000, 10000}});
    return desc;
}

}  // namespace

TEST_F(WeaponReach, AHookOnTheFarWallPullsUpButNotInTheSky) {
    for (bool sky : {false, true}) {
        prepare(GrappleLevel(sky));
        const int floor = area(128, 128, 28), ledge = area(400, 128, 100);  // the space over the ledge
        ASSERT_NE(floor, 0);
        ASSERT_NE(ledge, 0);
        EXPECT_EQ(AAS_Reachability_Grapple(floor, ledge), 0);  // always 0
        const auto found = from(floor, TRAVEL_GRAPPLEHOOK);
        if (sky) {
            EXPECT_TRUE(found.empty());
        } else {
            ASSERT_FALSE(found.empty());
            bool farwall = false;
            for (const auto &r : found) {
                EXPECT_TRUE(AAS_AreaGrounded(r.areanum));
                EXPECT_GE(aasworld.areas[r.areanum].mins[2], 40);  // landed on the ledge
                vec3_t d;
                VectorSubtract(r.end, r.start, d);
                EXPECT_EQ(r.traveltime, (int)(500 + VectorLength(d) * 0.25)) << r.facenum;
                if (r.end[0] > 510) {
                    farwall = true;
                    EXPECT_EQ(r.areanum, area(496, 128, 50));  // under the hook, on the ledge's floor
                    vec3_t centre;
                    AAS_FaceCenter(r.facenum, centre);
                    EXPECT_FLOAT_EQ(centre[0], 497);  // the area's face, 15 from the wall
                }
            }
            EXPECT_TRUE(farwall);
        }
        exports->BotLibShutdown();
    }
}

TEST_F(WeaponReach, GrapplePullsOnlyWithGrappleReach) {
    for (const char *grapple : {"0", "1"}) {
        setVar("grapplereach", grapple);
        prepare(GrappleLevel(false));
        for (int slices = 0; AAS_ContinueInitReachability(0) && slices < 100000; slices++) {
        }
        int grapples = 0;
        for (int i = 1; i < aasworld.reachability.count; i++) {
            grapples += (aasworld.reachability[i].traveltype & TRAVELTYPE_MASK) == TRAVEL_GRAPPLEHOOK;
        }
        if (grapple[0] == '0') EXPECT_EQ(grapples, 0);
        else EXPECT_GT(grapples, 0);
        exports->BotLibShutdown();
    }
}
