// The script path of the shader registry: finding a shader's definition in
// the shader-script text, parsing its general keywords and up to 8 stages
// into the build area, the stage processing of FinishShader, and the
// registration entry points built on it. On this server the script text is
// never loaded (s_shaderText stays null) and no image file loads, so every
// look-up ends in a bare default shader.
//
// Choices:
// - The renderer settings the stage processing reads are fixed at their
//   registration defaults: detail textures on, no vertex lighting, no
//   full-screen interface.
// - A shader whose script fails becomes the bare default shader of its name
//   (the build area is cleared back to name, lightmaps and styles), so no
//   half-parsed stage or deform survives.
// - A fourth deform warns and its line is skipped.
// - The level's sun and surface light are read and dropped (no owner here).
#include <cmath>
#include <cstring>

#include "models/tr_local.h"

// Returns the same static image on each call, so the pointer stays valid and must not be freed.
// Being non-null, it also carries a stage past the image test in R_FinishStages.
image_s *R_WhiteImage(void) {
    static image_s white = {"*white"};
    return &white;
}

namespace {

const char *s_shaderText;  // null: no shader-script text

// Fallback handed to R_SettingInteger in R_FinishStages; with 0 there, stages marked "detail" are
// dropped.
#define R_DETAIL_TEXTURES 1  // r_detailtextures' registration default

// State bits of a stage.
#define GLS_SRCBLEND_ONE 0x2
#define GLS_SRCBLEND_ZERO 0x1
#define GLS_SRCBLEND_DST_COLOR 0x3
#define GLS_SRCBLEND_SRC_ALPHA 0x5
// The source factor is a number in the low four bits, not a set of flags: 3 is a factor of its
// own, not 1 and 2 together. Compare it under this mask.
#define GLS_SRCBLEND_BITS 0xF
#define GLS_DSTBLEND_ONE 0x20
#define GLS_DSTBLEND_ZERO 0x10
#define GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA 0x60
// The destination factor is a number in the next four bits. Joined with the source, "add" gives
// 0x22, "filter" 0x13 and "blend" 0x65.
#define GLS_DSTBLEND_BITS 0xF0
#define GLS_DEPTHMASK_TRUE 0x100
// Must equal the value of "equal" in depthFuncNames, as both end up in the same stateBits field.
#define GLS_DEPTHFUNC_EQUAL 0x20000

// The generator numbers start at 1 because a zeroed stage has rgbGen 0, which CloseStage reads as
// not yet chosen.
#define CGEN_IDENTITY_LIGHTING 1
#define CGEN_IDENTITY 2
#define CGEN_VERTEX 6
#define CGEN_LIGHTING_DIFFUSE 9
// Zero is also what a cleared stage holds, so an explicit "alphaGen identity" looks the same as no
// alphaGen at all, and CloseStage may turn either into AGEN_SKIP.
#define AGEN_IDENTITY 0
#define AGEN_SKIP 1
#define AGEN_VERTEX 4
// A tcGen of 0 means not chosen; R_FinishStages then fills in one of these two values.
#define TCGEN_LIGHTMAP 2
#define TCGEN_TEXTURE 6

// These values share one scale with the sort constants in tr_shader.cpp and the numbers in
// sortNames, so a change has to be made in all three places.
#define SORT_PORTAL 1.0f
#define SORT_SEE_THROUGH 5.0f
#define SORT_BLEND0 14.0f
#define SORT_BLEND1 15.0f

// One row of the surfaceParm table. ApplySurfaceParm adds both sets of flags and then applies the
// mask to the content bits.
struct infoParm_s {
    const char *name;
    uint32_t clearSolid;  // content bits kept
    int surfaceFlags;
    int contents;
};

#define KEEP_ALL 0xFFFFFFFFu
// The masks take out bit 0x1, bit 0x8000 or both. No row of infoParms adds either bit, so once a
// surfaceParm has cleared one, later ones leave it cleared.
#define KEEP_NOT_SOLID 0xFFFFFFFEu
#define KEEP_NOT_OPAQUE 0xFFFF7FFFu
#define KEEP_NOT_SOLID_OPAQUE 0xFFFF7FFEu

// Rows are searched from the top and the first match ends the search, so a name belongs here once.
// "water" adds 0x4 and clears 0x1; "playerclip" adds 0x10 and clears 0x1 and 0x8000.
const infoParm_s infoParms[] = {
    {"nonsolid", KEEP_NOT_SOLID, 0, 0},
    {"nonopaque", KEEP_NOT_OPAQUE, 0, 0},
    {"lava", KEEP_NOT_SOLID, 0, 0x2},
    {"slime", KEEP_NOT_SOLID, 0, 0x20000},
    {"water", KEEP_NOT_SOLID, 0, 0x4},
    {"fog", KEEP_NOT_SOLID, 0, 0x8},
    {"shotclip", KEEP_NOT_SOLID, 0, 0x80},
    {"playerclip", KEEP_NOT_SOLID_OPAQUE, 0, 0x10},
    {"monsterclip", KEEP_NOT_SOLID_OPAQUE, 0, 0x20},
    {"botclip", KEEP_NOT_SOLID_OPAQUE, 0, 0x40},
    {"trigger", KEEP_NOT_SOLID_OPAQUE, 0, 0x400},
    {"nodrop", KEEP_NOT_SOLID_OPAQUE, 0, 0x800},
    {"terrain", KEEP_NOT_SOLID_OPAQUE, 0, 0x1000},
    {"ladder", KEEP_NOT_SOLID_OPAQUE, 0, 0x2000},
    {"abseil", KEEP_NOT_SOLID_OPAQUE, 0, 0x4000},
    {"outside", KEEP_NOT_SOLID_OPAQUE, 0, 0x10000},
    {"inside", KEEP_NOT_SOLID_OPAQUE, 0, 0x10000000},
    {"detail", KEEP_ALL, 0, 0x8000000},
    {"trans", KEEP_ALL, 0, (int)0x80000000},
    {"sky", KEEP_ALL, 0x2000, 0},
    {"slick", KEEP_ALL, 0x4000, 0},
    {"nodamage", KEEP_ALL, 0x40000, 0},
    {"noimpact", KEEP_ALL, 0x80000, 0},
    {"nomarks", KEEP_ALL, 0x100000, 0},
    {"nodraw", KEEP_ALL, 0x200000, 0},
    {"nosteps", KEEP_ALL, 0x400000, 0},
    {"nodlight", KEEP_ALL, 0x800000, 0},
    {"metalsteps", KEEP_ALL, 0x8000, 0},
    {"nomiscents", KEEP_ALL, 0x1000000, 0},
    {"forcefield", KEEP_ALL, 0x10000, 0},
    {"forcesight", KEEP_ALL, 0x2000000, 0},
};
static_assert(sizeof(infoParms) / sizeof(infoParms[0]) == 31, "31 surface parameters");

// The position is the stored value, so the order must not change. Positions 0 to 31 fit in the low
// five bits, below the lowest surface flag in infoParms, 0x2000.
const char *const materialNames[] = {
    "none",        "solidwood", "hollowwood", "solidmetal", "hollowmetal", "shortgrass", "longgrass", "dirt",
    "sand",        "gravel",    "glass",      "concrete",   "marble",      "water",      "snow",      "ice",
    "flesh",       "mud",       "bpglass",    "dryleaves",  "greenleaves", "fabric",     "canvas",    "rock",
    "rubber",      "plastic",   "tiles",      "carpet",     "plaster",     "shatterglass", "armor",   "computer",
};
static_assert(sizeof(materialNames) / sizeof(materialNames[0]) == 32, "32 materials");

struct NameValue {
    const char *name;
    int value;
};

// The value of name in a table (case folded), or fallback.
template <size_t N>
int Lookup(const NameValue (&table)[N], const char *name, int fallback) {
    // The first match wins. Callers that must notice an unknown name pass a fallback that no row
    // uses, such as -1 for sorts or 0 for blend factors; others pass the current value so that an
    // unknown name changes nothing.
    for (const NameValue &e : table)
        if (!K_stricmp(name, e.name)) return e.value;
    return fallback;
}

// Whole numbers on the same scale as the float SORT_ constants: "decal" is 4 and "additive" is 15,
// the value of SORT_BLEND1.
const NameValue sortNames[] = {
    {"portal", 1},      {"sky", 2},        {"opaque", 3},  {"decal", 4},       {"seeThrough", 5},
    {"banner", 6},      {"additive", 15},  {"nearest", 21}, {"underwater", 13}, {"inside", 7},
    {"mid_inside", 8},  {"middle", 9},     {"mid_outside", 10}, {"outside", 11},
};
// No row holds 0, which lets ParseBlendFunc take 0 as an unknown name.
const NameValue srcBlendNames[] = {
    {"GL_ONE", 2},       {"GL_ZERO", 1},      {"GL_DST_COLOR", 3},           {"GL_ONE_MINUS_DST_COLOR", 4},
    {"GL_SRC_ALPHA", 5}, {"GL_ONE_MINUS_SRC_ALPHA", 6}, {"GL_DST_ALPHA", 7}, {"GL_ONE_MINUS_DST_ALPHA", 8},
    {"GL_SRC_ALPHA_SATURATE", 9},
};
// The same kind of table for the second factor, already shifted into bits 4 to 7 so that it can be
// ORed with a source factor.
const NameValue dstBlendNames[] = {
    {"GL_ONE", 0x20},       {"GL_ZERO", 0x10},      {"GL_SRC_ALPHA", 0x50},         {"GL_ONE_MINUS_SRC_ALPHA", 0x60},
    {"GL_DST_ALPHA", 0x70}, {"GL_ONE_MINUS_DST_ALPHA", 0x80}, {"GL_SRC_COLOR", 0x30}, {"GL_ONE_MINUS_SRC_COLOR", 0x40},
};
// The cast is needed because 0x80000000 does not fit in a positive int. Zero is left free to mean
// no alpha test.
const NameValue alphaFuncNames[] = {
    {"GT0", 0x10000000}, {"LT128", 0x20000000}, {"GE128", 0x40000000}, {"GE192", (int)0x80000000},
};
// "lequal" is 0, so it is also what a stage gets when it names no depth function.
const NameValue depthFuncNames[] = {{"lequal", 0}, {"equal", 0x20000}, {"disable", 0x10000}};
// Values start at 1 so that NameToGenFunc can tell an unknown name by the 0 from Lookup.
const NameValue genFuncNames[] = {
    {"sin", 1}, {"square", 2}, {"triangle", 3}, {"sawtooth", 4}, {"inversesawtooth", 5}, {"noise", 6}, {"random", 7},
};
// "wave" and "const" are absent because they take further parameters; ParseRgbGen handles them
// before it searches here.
const NameValue rgbGenNames[] = {
    {"identity", 2},        {"identityLighting", 1}, {"entity", 3},          {"oneMinusEntity", 4},
    {"vertex", 6},          {"exactVertex", 5},      {"lightingDiffuse", 9}, {"lightingDiffuseEntity", 10},
    {"oneMinusVertex", 7},
};
// "wave", "const" and "portal" take parameters and are handled in ParseAlphaGen instead.
const NameValue alphaGenNames[] = {
    {"identity", 0}, {"entity", 2}, {"oneMinusEntity", 3}, {"vertex", 4}, {"lightingSpecular", 6},
    {"oneMinusVertex", 5}, {"dot", 11}, {"oneMinusDot", 12},
};
const NameValue tcGenNames[] = {{"environment", 7}, {"lightmap", 2}, {"texture", 6}, {"base", 6}};
// Type 4 has no name of its own: a sprite reaches it when "ssFXWeather" follows the type "effect".
const NameValue ssTypeNames[] = {{"vertical", 1}, {"oriented", 2}, {"effect", 3}, {"flattened", 5}};

// Without lineBreaks, callers take an empty token as a missing value on the current line; with it,
// as the end of the text.
const char *Token(const char **text, bool lineBreaks = false) {
    return COM_ParseExt(text, lineBreaks ? ktrue : kfalse);
}

// A missing or non-numeric value reads as 0, since atof gives 0 for such text. Callers that must
// tell a missing value from a real 0 take the Token and test it first.
float NextFloat(const char **text) { return (float)atof(Token(text)); }

// A colour component of the script (0 to 1) as a byte; values outside are
// clamped (the conversion of an out-of-range float is undefined).
byte ColorByte(float v) {
    float scaled = 255.0f * v;
    // Written as a negated comparison so that a NaN also ends up as 0 and does not reach the cast.
    if (!(scaled > 0.0f)) return 0;
    // The cast drops the fraction: 0.5 gives 127.5 and so 127, while 1.0 gives exactly 255.
    return scaled >= 255.0f ? 255 : (byte)scaled;
}

// The script messages carry their own colour: printed at the normal level.
void Warn(const char *fmt, const char *a, const char *b = nullptr) { ri->Printf(PRINT_ALL, fmt, a, b); }

// A parameter of the surface sprite: the rest of the line names it.
void ParseSurfaceSpriteOptional(shaderBuild_s &build, const char *param, const char **text, shaderStage_s *stage) {
    surfaceSprite_s *ss = stage->ss;
    // stage->ss is set by ParseSurfaceSprites when its line is accepted. An "ss" keyword placed
    // before that line, or after a rejected one, is therefore skipped without failing the stage.
    if (!ss) {
        SkipRestOfLine(text);
        return;
    }
    if (!K_stricmp(param, "ssFademax")) {
        float v = NextFloat(text);
        // Taken only when it lies beyond fadeDist, so the fade never ends before it starts;
        // otherwise the default of 1.33 times fadeDist stays.
        if (v > ss->fadeDist) ss->fadeMax = v;
    } else if (!K_stricmp(param, "ssFadescale")) {
        ss->fadeScale = NextFloat(text);
    } else if (!K_stricmp(param, "ssVariance")) {
        // The two reads happen left to right, because each initializer in a declaration is
        // completed before the next one begins. As arguments of a single call their order would
        // not be fixed.
        float w = NextFloat(text), h = NextFloat(text);
        // Both values are stored or neither, so one negative number leaves the old pair intact.
        if (w >= 0 && h >= 0) ss->variance[0] = w, ss->variance[1] = h;
    } else if (!K_stricmp(param, "ssHangdown")) {
        // Facing 0 means not chosen. The first of "ssHangdown", "ssAnyangle" and "ssFaceup" wins
        // and later ones change nothing.
        if (!ss->facing) ss->facing = 2;
    } else if (!K_stricmp(param, "ssAnyangle")) {
        if (!ss->facing) ss->facing = 3;
    } else if (!K_stricmp(param, "ssFaceup")) {
        if (!ss->facing) ss->facing = 1;
    } else if (!K_stricmp(param, "ssWind")) {
        float v = NextFloat(text);
        if (v >= 0) {
            ss->wind = v;
            // The idle wind follows the wind unless it already has a positive value. A later
            // "ssWindidle" still replaces it, so "ssWind 10" followed by "ssWindidle 2" ends with
            // 10 and 2.
            if (ss->windIdle <= 0) ss->windIdle = v;
        }
    } else if (!K_stricmp(param, "ssWindidle")) {
        float v = NextFloat(text);
        if (v >= 0) ss->windIdle = v;
    } else if (!K_stricmp(param, "ssVertskew")) {
        float v = NextFloat(text);
        if (v >= 0) ss->vertSkew = v;
    } else if (!K_stricmp(param, "ssFXDuration")) {
        float v = NextFloat(text);
        if (v > 0) ss->fxDuration = v;
    } else if (!K_stricmp(param, "ssFXGrow")) {
        float w = NextFloat(text), h = NextFloat(text);
        if (w >= 0 && h >= 0) ss->fxGrow[0] = w, ss->fxGrow[1] = h;
    } else if (!K_stricmp(param, "ssFXAlphaRange")) {
        float a = NextFloat(text), b = NextFloat(text);
        if (a >= 0 && a <= 1 && b >= 0 && b <= 1) ss->fxAlphaStart = a, ss->fxAlphaEnd = b;
    } else if (!K_stricmp(param, "ssFXWeather")) {
        // Applies to type 3 ("effect") alone; on other types the keyword has no effect.
        if (ss->surfaceSpriteType == 3) ss->surfaceSpriteType = 4;
    } else {
        Warn("^3WARNING: invalid optional surfacesprite param '%s' in shader '%s'\n", param, build.shader.name);
    }
    // Also reached after an unknown parameter, whose values must not be read as stage keywords.
    SkipRestOfLine(text);
}

// Reads type, width, height, density and fade distance. The five values are taken before any is
// checked, so a rejected line is still consumed up to that point.
void ParseSurfaceSprites(const char **text, shaderStage_s *stage) {
    int type = Lookup(ssTypeNames, Token(text), 0);
    float width = NextFloat(text), height = NextFloat(text), density = NextFloat(text), fadeDist = NextFloat(text);
    // The negated comparisons reject NaN as well. On rejection stage->ss is left as it was, and
    // nothing has been allocated yet.
    if (!type || !(width > 0) || !(height > 0) || !(density > 0) || !(fadeDist >= 32)) return;
    // The block goes on the hunk because FinishShader copies only the pointer held in the stage,
    // and the sprite has to outlive the build area.
    surfaceSprite_s *ss = (surfaceSprite_s *)ri->Hunk_Alloc((int)sizeof(surfaceSprite_s), h_low);
    memset(ss, 0, sizeof(*ss));
    ss->surfaceSpriteType = type;
    ss->width = width;
    ss->height = height;
    ss->density = density;
    ss->fadeDist = fadeDist;
    // Default end of the fade: a fadeDist of 100 gives 133, which "ssFademax" may replace.
    ss->fadeMax = fadeDist * 1.33f;
    ss->fxAlphaStart = 1.0f;
    ss->fxAlphaEnd = 0.0f;
    ss->fxDuration = 1000.0f;
    stage->ss = ss;
}

// Any image file: none loads on this server.
image_s *FindImage(const char *) { return nullptr; }

// Writes into the slot array that R_BeginShader attached to bundle 0, so the build area must have
// been begun first. FinishShader later copies the used slots to the hunk.
void ParseTexMod(shaderBuild_s &build, const char **text, shaderStage_s *stage) {
    textureBundle_s &bundle = stage->bundle[0];
    // Tested before the slot address is formed, as index TR_MAX_TEXMODS would lie past the end of
    // the array.
    if (bundle.numTexMods == TR_MAX_TEXMODS) {
        ri->Error(ERROR_DROP, "ERROR: too many tcMod stages in shader '%s'\n", build.shader.name);
        return;
    }
    texModInfo_s *tmi = &bundle.texMods[bundle.numTexMods];
    bundle.numTexMods++;
    const char *token = Token(text);
    if (!K_stricmp(token, "turb")) {
        // "turb" reads its four numbers directly and has no function name, unlike "stretch", whose
        // line goes through ParseWaveForm.
        tmi->type = 2;
        tmi->wave.base = NextFloat(text);
        tmi->wave.amplitude = NextFloat(text);
        tmi->wave.phase = NextFloat(text);
        tmi->wave.frequency = NextFloat(text);
    } else if (!K_stricmp(token, "scale") || !K_stricmp(token, "scroll")) {
        // Both kinds keep their two numbers in translate, so type is what tells a scale factor
        // from a scroll speed.
        tmi->type = !K_stricmp(token, "scale") ? 4 : 3;
        tmi->translate[0] = NextFloat(text);
        tmi->translate[1] = NextFloat(text);
    } else if (!K_stricmp(token, "stretch")) {
        tmi->type = 5;
        ParseWaveForm(build, text, &tmi->wave);
    } else if (!K_stricmp(token, "transform")) {
        // Six numbers in script order: the 2 by 2 matrix row by row, then the translation.
        tmi->type = 1;
        tmi->matrix[0][0] = NextFloat(text);
        tmi->matrix[0][1] = NextFloat(text);
        tmi->matrix[1][0] = NextFloat(text);
        tmi->matrix[1][1] = NextFloat(text);
        tmi->translate[0] = NextFloat(text);
        tmi->translate[1] = NextFloat(text);
    } else if (!K_stricmp(token, "rotate")) {
        tmi->type = 6;
        tmi->rotateSpeed = NextFloat(text);
    } else if (!K_stricmp(token, "entityTranslate")) {
        tmi->type = 7;
    } else {
        bundle.numTexMods--;  // an unknown kind takes no slot
    }
}

// Fills a local deformStage_s and moves it to the hunk only after the subtype is recognised, so an
// unknown subtype uses neither a slot nor memory.
void ParseDeform(shaderBuild_s &build, const char **text) {
    const char *token = Token(text);
    if (!token[0]) return;
    if (build.shader.numDeforms == MAX_SHADER_DEFORMS) {
        ri->Printf(PRINT_ALL, "^3WARNING: MAX_SHADER_DEFORMS in '%s'\n", build.shader.name);
        SkipRestOfLine(text);
        return;
    }
    deformStage_s ds = {};
    if (!K_stricmp(token, "projectionShadow")) {
        ds.deformation = 5;
    } else if (!K_stricmp(token, "autosprite")) {
        ds.deformation = 6;
    } else if (!K_stricmp(token, "autosprite2")) {
        ds.deformation = 7;
    } else if (!K_stricmpn(token, "text", 4)) {
        // The four-letter match above guarantees that token[4] exists, at least as the terminator.
        // "text3" gives 8 + 3 = 11, while plain "text" and "text9" give 8.
        char c = token[4];
        ds.deformation = 8 + (c >= '0' && c <= '7' ? c - '0' : 0);
    } else if (!K_stricmp(token, "bulge")) {
        ds.deformation = 3;
        ds.bulgeWidth = NextFloat(text);
        ds.bulgeHeight = NextFloat(text);
        ds.bulgeSpeed = NextFloat(text);
    } else if (!K_stricmp(token, "wave")) {
        float div = NextFloat(text);
        if (div != 0.0f) {
            // Stores the reciprocal: a div of 4 gives 0.25. Zero cannot be inverted, so it takes
            // the fixed spread of 100 with a warning.
            ds.deformationSpread = 1.0f / div;
        } else {
            ds.deformationSpread = 100.0f;
            ri->Printf(PRINT_ALL,
                       "^3WARNING: illegal div value of 0 in deformVertexes command for shader '%s'\n",
                       build.shader.name);
        }
        ParseWaveForm(build, text, &ds.deformationWave);
        ds.deformation = 1;
    } else if (!K_stricmp(token, "normal")) {
        // Only amplitude and frequency are given here; the other wave fields keep the zeros from
        // the initializer.
        ds.deformationWave.amplitude = NextFloat(text);
        ds.deformationWave.frequency = NextFloat(text);
        ds.deformation = 2;
    } else if (!K_stricmp(token, "move")) {
        for (int i = 0; i < 3; i++) ds.moveVector[i] = NextFloat(text);
        ParseWaveForm(build, text, &ds.deformationWave);
        ds.deformation = 4;
    } else {
        Warn("^3WARNING: unknown deformVertexes subtype '%s' found in shader '%s'\n", token, build.shader.name);
        return;
    }
    deformStage_s *block = (deformStage_s *)ri->Hunk_Alloc((int)sizeof(deformStage_s), h_low);
    *block = ds;
    // Only the pointer goes into the shader. FinishShader copies it along with the record, so the
    // block has to be hunk memory.
    build.shader.deforms[build.shader.numDeforms++] = block;
}

// Reads the outer box, the cloud height and the inner box, where "-" stands for no box. sky is set
// whatever the values are, which is enough for ParseShader to accept a shader without stages and
// for FinishShader to give it sort 2.
void ParseSkyParms(shaderBuild_s &build, const char **text) {
    // The order fixes which outerbox entry belongs to which side: "env/day" asks for "env/day_rt"
    // into entry 0 and "env/day_dn" into entry 5.
    static const char *const suf[6] = {"rt", "lf", "bk", "ft", "up", "dn"};
    struct skyParms_s {  // 28 bytes
        float cloudHeight;
        image_s *outerbox[6];
    };
    skyParms_s *sky = (skyParms_s *)ri->Hunk_Alloc((int)sizeof(skyParms_s), h_low);
    memset(sky, 0, sizeof(*sky));
    const char *token = Token(text);
    if (token[0] && strcmp(token, "-")) {
        char box[MAX_KPATH];
        K_strncpyz(box, token, sizeof(box));
        for (int i = 0; i < 6; i++) sky->outerbox[i] = FindImage(va("%s_%s", box, suf[i]));
    }
    float height = NextFloat(text);
    // NextFloat gives 0 for a missing height and for "-", so both mean 512.
    sky->cloudHeight = height == 0.0f ? 512.0f : height;
    token = Token(text);
    if (strcmp(token, "-"))
        ri->Printf(PRINT_ALL, "^3WARNING: in shader '%s' 'skyParms', innerbox is not supported!", build.shader.name);
    build.shader.sky = sky;
}

// Expects a bracketed colour and then a depth. The values gather in a local block, and fogParms is
// set only when both parts were read, so a broken line leaves it untouched.
void ParseFogParms(shaderBuild_s &build, const char **text) {
    struct fogParms_s {  // 16 bytes
        vec3_t color;
        float depthForOpaque;
    } fog;
    if (!ParseVector(build, text, 3, fog.color)) return;
    const char *token = Token(text);
    if (!token[0]) {
        ri->Printf(PRINT_ALL, "^3WARNING: missing parm for 'fogParms' keyword in shader '%s'\n", build.shader.name);
        return;
    }
    fog.depthForOpaque = (float)atof(token);
    fogParms_s *block = (fogParms_s *)ri->Hunk_Alloc((int)sizeof(fogParms_s), h_low);
    *block = fog;
    build.shader.fogParms = block;
    SkipRestOfLine(text);
}

// Consumes three colour components, a scale and two angles in degrees, so that parsing goes on at
// the next keyword.
void ParseSun(const char **text) {
    vec3_t color;
    for (int i = 0; i < 3; i++) color[i] = NextFloat(text);
    float len = sqrtf(color[0] * color[0] + color[1] * color[1] + color[2] * color[2]);
    float scale = NextFloat(text);
    float a = DEG2RAD(NextFloat(text)), b = DEG2RAD(NextFloat(text));
    // The first angle turns around the vertical axis and the second raises the direction: 0 and 90
    // point straight up at (0, 0, 1).
    vec3_t sunLight, sunDirection = {cosf(a) * cosf(b), sinf(a) * cosf(b), sinf(b)};
    // A black colour has length 0, and the test keeps it from being divided by that.
    for (int i = 0; i < 3; i++) sunLight[i] = len > 0.0f ? color[i] / len * scale : 0.0f;
    (void)sunLight;
    (void)sunDirection;
    SkipRestOfLine(text);
}

// Can be called several times for one shader, with the effects adding up. A name outside the table
// is ignored without a message.
void ApplySurfaceParm(shaderBuild_s &build, const char *name) {
    for (const infoParm_s &p : infoParms) {
        if (K_stricmp(name, p.name)) continue;
        build.shader.surfaceFlags |= p.surfaceFlags;
        // The new bits go in before the mask is applied, so the mask has the last word. The work
        // is done unsigned because "trans" uses the top bit, 0x80000000.
        build.shader.contentFlags = (int)(((uint32_t)build.shader.contentFlags | (uint32_t)p.contents) & p.clearSolid);
        return;
    }
}

// The general keywords; false when the shader must become a default one.
bool ParseGeneralKeyword(shaderBuild_s &build, const char *token, const char **text) {
    // Matches by prefix, so any keyword that starts with "qer" is dropped together with its line.
    if (!K_stricmpn(token, "qer", 3)) {
        SkipRestOfLine(text);
    } else if (!K_stricmp(token, "material") || !K_stricmp(token, "lxmap_material")) {
        ParseMaterial(build, text);
    } else if (!K_stricmp(token, "sun") || !K_stricmp(token, "lxmap_sun") || !K_stricmp(token, "lxmap_sunExt")) {
        ParseSun(text);
    } else if (!K_stricmp(token, "surfacelight") || !K_stricmp(token, "lxmap_surfacelight")) {
        // The single value is read and dropped; left in place, it would be taken for the next
        // keyword and fail the shader.
        Token(text);
    } else if (!K_stricmp(token, "lightColor") || !K_stricmp(token, "tesssize") || !K_stricmpn(token, "lxmap", 5)) {
        SkipRestOfLine(text);
    } else if (!K_stricmp(token, "deformvertexes") || !K_stricmp(token, "deform")) {
        ParseDeform(build, text);
    } else if (!K_stricmp(token, "clampTime")) {
        const char *t = Token(text);
        // A missing value leaves clampTime as it was instead of storing 0.
        if (t[0]) build.shader.clampTime = (float)atof(t);
    } else if (!K_stricmp(token, "surfaceParm")) {
        ApplySurfaceParm(build, Token(text));
    } else if (!K_stricmp(token, "nomipmaps")) {
        // Switching off mipmaps also switches off picmip, while "nopicmip" sets just the one flag.
        build.shader.noMipMaps = 1;
        build.shader.noPicMip = 1;
    } else if (!K_stricmp(token, "nopicmip")) {
        build.shader.noPicMip = 1;
    } else if (!K_stricmp(token, "noglfog")) {
        build.shader.noGLFog = 1;
    } else if (!K_stricmp(token, "polygonOffset")) {
        build.shader.polygonOffset = 1;
    } else if (!K_stricmp(token, "noTC")) {
        build.shader.noTC = 1;
    } else if (!K_stricmp(token, "entityMergable")) {
        build.shader.entityMergable = 1;
    } else if (!K_stricmp(token, "fogParms")) {
        ParseFogParms(build, text);
    } else if (!K_stricmp(token, "portal")) {
        // Written directly into sort, so of several "portal" and "sort" lines the last one counts.
        build.shader.sort = SORT_PORTAL;
    } else if (!K_stricmp(token, "skyparms")) {
        ParseSkyParms(build, text);
    } else if (!K_stricmp(token, "light")) {
        Token(text);
    } else if (!K_stricmp(token, "cull")) {
        const char *t = Token(text);
        if (!K_stricmp(t, "none") || !K_stricmp(t, "twosided") || !K_stricmp(t, "disable"))
            build.shader.cullType = 2;
        else if (!K_stricmp(t, "back") || !K_stricmp(t, "backside") || !K_stricmp(t, "backsided"))
            build.shader.cullType = 1;
        else
            Warn("^3WARNING: invalid cull parm '%s' in shader '%s'\n", t, build.shader.name);
    } else if (!K_stricmp(token, "sort")) {
        const char *t = Token(text);
        int named = Lookup(sortNames, t, -1);
        // Accepts a name or a number: "sort decal" gives 4 and "sort 9" gives 9. Text that is
        // neither reads as 0, which FinishShader treats as no sort given.
        build.shader.sort = named >= 0 ? (float)named : (float)atof(t);
    } else {
        Warn("^3WARNING: unknown general shader parameter '%s' in '%s'\n", token, build.shader.name);
        // One unknown keyword fails the whole shader, and R_FindShader then registers the bare
        // default shader of that name.
        return false;
    }
    return true;
}

// The position just after the shader's name in the script text, or null.
const char *FindShaderInShaderText(const char *strippedName) {
    if (!s_shaderText) return nullptr;
    const char *p = s_shaderText;
    COM_BeginParseSession("shader text");
    for (;;) {
        const char *token = COM_ParseExt(&p, ktrue);
        if (!token[0]) return nullptr;
        // Returns the position after the name, where ParseShader expects the opening brace.
        if (!K_stricmp(token, strippedName)) return p;
        // Skips the body of a shader that did not match, so that a word inside the braces is not
        // mistaken for a shader name.
        SkipBracedSection(&p, 0);
    }
}

// Parses the shader's script into the build area; false on failure.
bool ParseShader(shaderBuild_s &build, const char **text) {
    const char *token = Token(text, true);
    if (strcmp(token, "{")) {
        Warn("^3WARNING: expecting '{', found '%s' instead in shader '%s'\n", token, build.shader.name);
        return false;
    }
    int s = 0;
    for (;;) {
        token = Token(text, true);
        if (!token[0]) {
            ri->Printf(PRINT_ALL, "^3WARNING: no concluding '}' in shader %s\n", build.shader.name);
            return false;
        }
        if (!strcmp(token, "}")) break;
        if (!strcmp(token, "{")) {
            // Tested before build.stages[s] is used, since that index would be past the end of the
            // array.
            if (s >= MAX_SHADER_STAGES) {
                ri->Printf(PRINT_WARNING, "WARNING: too many stages in shader %s (max is %i)\n", build.shader.name,
                           MAX_SHADER_STAGES);
                return false;
            }
            if (!ParseStage(build, &build.stages[s], text)) return false;
            // Marked active only after the whole stage has been parsed; R_FinishStages passes over
            // stages without this mark.
            build.stages[s].active = ktrue;
            s++;
            continue;
        }
        if (!ParseGeneralKeyword(build, token, text)) return false;
    }
    // Without a stage there is nothing to draw, so the script must at least define a sky or a fog
    // volume. Otherwise the shader counts as failed and becomes a default one.
    return s > 0 || build.shader.sky || (build.shader.contentFlags & CONTENTFLAG_FOG);
}

// Name, lightmaps and styles are copied out first because R_BeginShader clears build.shader before
// it reads its inputs. Pointers into the build area would yield zeros.
shaderRecord_s *DefaultShader(shaderBuild_s &build) {
    char name[MAX_KPATH];
    int lightmapIndex[4];
    byte styles[4];
    K_strncpyz(name, build.shader.name, sizeof(name));
    memcpy(lightmapIndex, build.shader.lightmapIndex, sizeof(lightmapIndex));
    memcpy(styles, build.shader.styles, sizeof(styles));
    R_BeginShader(build, name, lightmapIndex, styles);
    build.shader.defaultShader = 1;
    return FinishShader(build);
}

// Handle 0 stands for both no record and a default shader, so a caller cannot tell from the handle
// which of the two it got.
int HandleOf(const shaderRecord_s *sh) { return !sh || sh->defaultShader ? 0 : sh->index; }

bool NameTooLong(const char *name) {
    // A length of exactly MAX_KPATH is already too long, as the terminator needs a place too. The
    // name must not be null; callers test that first.
    if (strlen(name) < MAX_KPATH) return false;
    ri->Printf(PRINT_ALL, "Shader name exceeds MAX_KPATH\n");
    return true;
}

}  // namespace

// Keeps the pointer and makes no copy, so the text must stay alive for as long as shaders may be
// looked up. Null switches the script search off.
void R_SetShaderText(const char *text) { s_shaderText = text; }

// An unknown name warns and becomes 1, the sine, so the result is never 0.
int NameToGenFunc(const shaderBuild_s &build, const char *funcname) {
    int func = Lookup(genFuncNames, funcname, 0);
    if (func) return func;
    Warn("^3WARNING: invalid genfunc name '%s' in shader '%s'\n", funcname, build.shader.name);
    return 1;
}

// Reads a function name and then base, amplitude, phase and frequency, as in "sin 0.5 0.25 0 1". A
// missing number ends the reading and leaves the remaining fields at their earlier values, so wave
// should be cleared beforehand.
void ParseWaveForm(const shaderBuild_s &build, const char **text, waveForm_s *wave) {
    // The array order is the order of the numbers in the script.
    float *parts[4] = {&wave->base, &wave->amplitude, &wave->phase, &wave->frequency};
    const char *token = Token(text);
    if (!token[0]) {
        ri->Printf(PRINT_ALL, "^3WARNING: missing waveform parm in shader '%s'\n", build.shader.name);
        return;
    }
    wave->func = NameToGenFunc(build, token);
    for (float *part : parts) {
        token = Token(text);
        if (!token[0]) {
            ri->Printf(PRINT_ALL, "^3WARNING: missing waveform parm in shader '%s'\n", build.shader.name);
            return;
        }
        *part = (float)atof(token);
    }
}

// Each parenthesis has to arrive as a token of its own. On failure v may be partly filled, so
// callers that ignore the result clear it first, as ParseRgbGen and ParseTcGen do. v must have
// room for count floats.
kboolean ParseVector(const shaderBuild_s &build, const char **text, int count, float *v) {
    const char *token = Token(text);
    if (strcmp(token, "(")) {
        ri->Printf(PRINT_ALL, "^3WARNING: missing parenthesis in shader '%s'\n", build.shader.name);
        return kfalse;
    }
    for (int i = 0; i < count; i++) {
        token = Token(text);
        if (!token[0]) {
            ri->Printf(PRINT_ALL, "^3WARNING: missing vector element in shader '%s'\n", build.shader.name);
            return kfalse;
        }
        v[i] = (float)atof(token);
    }
    token = Token(text);
    if (strcmp(token, ")")) {
        ri->Printf(PRINT_ALL, "^3WARNING: missing parenthesis in shader '%s'\n", build.shader.name);
        return kfalse;
    }
    return ktrue;
}

void ParseMaterial(shaderBuild_s &build, const char **text) {
    const char *token = Token(text);
    if (!token[0]) {
        ri->Printf(PRINT_ALL, "^3WARNING: missing material in shader '%s'\n", build.shader.name);
        return;
    }
    for (int i = 0; i < 32; i++)
        if (!K_stricmp(token, materialNames[i])) {
            // ORs in the table position, for example 10 for "glass", so the material bits should
            // still be 0 when this runs. An unknown name changes nothing.
            build.shader.surfaceFlags |= i;
            return;
        }
}

namespace {

// The state bits a stage collects while it is parsed.
struct stageBits_s {
    // Kept apart from the stage until CloseStage, because the final state depends on combinations
    // known only at the closing brace. A stage starts out writing depth, with no blend and no
    // alpha test.
    int depthMask = GLS_DEPTHMASK_TRUE, blendSrc = 0, blendDst = 0, atest = 0, depthFunc = 0;
    bool depthMaskExplicit = false;  // "depthwrite" keeps depth writing under a blend
};

// Must list the same keywords that ParseStageImage handles: there, whatever is neither "map" nor
// "clampmap" is read as an animation.
bool IsImageKeyword(const char *token) {
    return !K_stricmp(token, "map") || !K_stricmp(token, "clampmap") || !K_stricmp(token, "animMap") ||
           !K_stricmp(token, "clampanimMap") || !K_stricmp(token, "oneshotanimMap");
}

// "map", "clampmap" and the animated maps; false when an image cannot load.
bool ParseStageImage(const char *keyword, const char **text, textureBundle_s &bundle) {
    if (!K_stricmp(keyword, "map")) {
        const char *token = Token(text);
        // The "$" names need no image file, so such stages succeed even though FindImage returns
        // null.
        if (!K_stricmp(token, "$whiteimage")) {
            bundle.image[0] = R_WhiteImage();
        } else if (!K_stricmp(token, "$lightmap")) {
            // R_FinishStages relies on this mark to pick lightmap coordinates, to add stages for
            // further styles and to report that a lightmap stage exists.
            bundle.isLightmap = ktrue;
            // No level lightmap loads here: the white image stands in.
            bundle.image[0] = R_WhiteImage();
        } else if (!(bundle.image[0] = FindImage(token))) {
            return false;
        }
        return true;
    }
    if (!K_stricmp(keyword, "clampmap")) return (bundle.image[0] = FindImage(Token(text))) != nullptr;
    if (!K_stricmp(keyword, "oneshotanimMap")) bundle.oneShotAnimMap = ktrue;
    // The speed comes first, followed by image names up to the end of the line.
    bundle.imageAnimationSpeed = NextFloat(text);
    for (;;) {
        const char *token = Token(text);
        if (!token[0]) break;
        // Surplus frames are still read but not stored, so the rest of the line does not spill
        // over into the stage keywords.
        if (bundle.numImageAnimations < MAX_IMAGE_ANIMATIONS) {
            image_s *image = FindImage(token);
            if (!image) return false;
            bundle.image[bundle.numImageAnimations++] = image;
        }
    }
    // Also reached when the line names no frames. image[0] is then still null, and R_FinishStages
    // drops the stage.
    return true;
}

// Takes one of three short words, or a source and a destination factor by name. An unknown factor
// warns and becomes GL_ONE.
void ParseBlendFunc(const shaderBuild_s &build, const char **text, stageBits_s &bits) {
    const char *token = Token(text);
    if (!K_stricmp(token, "add")) {
        bits.blendSrc = GLS_SRCBLEND_ONE, bits.blendDst = GLS_DSTBLEND_ONE;
    } else if (!K_stricmp(token, "filter")) {
        bits.blendSrc = GLS_SRCBLEND_DST_COLOR, bits.blendDst = GLS_DSTBLEND_ZERO;
    } else if (!K_stricmp(token, "blend")) {
        bits.blendSrc = GLS_SRCBLEND_SRC_ALPHA, bits.blendDst = GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA;
    } else {
        bits.blendSrc = Lookup(srcBlendNames, token, 0);
        if (!bits.blendSrc) {
            Warn("^3WARNING: unknown blend mode '%s' in shader '%s', substituting GL_ONE\n", token,
                 build.shader.name);
            bits.blendSrc = GLS_SRCBLEND_ONE;
        }
        token = Token(text);
        bits.blendDst = Lookup(dstBlendNames, token, 0);
        if (!bits.blendDst) {
            Warn("^3WARNING: unknown blend mode '%s' in shader '%s', substituting GL_ONE\n", token,
                 build.shader.name);
            bits.blendDst = GLS_DSTBLEND_ONE;
        }
    }
    // A blended stage stops writing depth unless "depthwrite" came earlier. A later "depthwrite"
    // sets the mask again itself, so the order of the two keywords does not matter.
    if (!bits.depthMaskExplicit) bits.depthMask = 0;
}

void ParseRgbGen(const shaderBuild_s &build, const char **text, shaderStage_s *stage) {
    const char *token = Token(text);
    if (!K_stricmp(token, "wave")) {
        ParseWaveForm(build, text, &stage->rgbWave);
        stage->rgbGen = 8;
    } else if (!K_stricmp(token, "const")) {
        // Cleared first because the result of ParseVector is ignored: a broken vector then gives
        // black, or the components read so far.
        vec3_t color = {0, 0, 0};
        ParseVector(build, text, 3, color);
        for (int i = 0; i < 3; i++) stage->constantColor[i] = ColorByte(color[i]);
        stage->rgbGen = 12;
    } else {
        int gen = Lookup(rgbGenNames, token, 0);
        // An unknown name leaves rgbGen alone, and if it is still 0, CloseStage chooses a default.
        if (gen) stage->rgbGen = gen;
        // Vertex colour brings vertex alpha with it while no alphaGen has been chosen. An
        // "alphaGen" further down can still replace it.
        if (gen == CGEN_VERTEX && stage->alphaGen == AGEN_IDENTITY) stage->alphaGen = AGEN_VERTEX;
        if (gen == 10 && build.shader.lightmapIndex[0] != -1)
            ri->Printf(PRINT_ALL, "^1ERROR: rgbGen lightingDiffuseEntity used on a misc_model! in shader '%s'\n",
                       build.shader.name);
    }
}

// The build area is writable here because "portal" stores its range in the shader, not in the
// stage.
void ParseAlphaGen(shaderBuild_s &build, const char **text, shaderStage_s *stage) {
    const char *token = Token(text);
    if (!K_stricmp(token, "wave")) {
        ParseWaveForm(build, text, &stage->alphaWave);
        stage->alphaGen = 7;
    } else if (!K_stricmp(token, "const")) {
        // Alpha has its own slot in constantColor, so constant colour and constant alpha can be
        // combined in either order.
        stage->constantColor[3] = ColorByte(NextFloat(text));
        stage->alphaGen = 10;
    } else if (!K_stricmp(token, "portal")) {
        stage->alphaGen = 8;
        token = Token(text);
        if (!token[0]) {
            ri->Printf(PRINT_ALL,
                       "^3WARNING: missing range parameter for alphaGen portal in shader '%s', defaulting "
                       "to 256\n",
                       build.shader.name);
            build.shader.portalRange = 256;
        } else {
            build.shader.portalRange = (float)atof(token);
        }
    } else {
        // The current value serves as the fallback, so an unknown name is ignored without a
        // message.
        stage->alphaGen = Lookup(alphaGenNames, token, stage->alphaGen);
    }
}

void ParseTcGen(const shaderBuild_s &build, const char **text, textureBundle_s &bundle) {
    const char *token = Token(text);
    if (!K_stricmp(token, "vector")) {
        // The vectors live on the hunk because FinishShader copies only the pointer in the bundle.
        // They are cleared next, since a failed ParseVector may leave some components unwritten.
        vec3_t *vectors = (vec3_t *)ri->Hunk_Alloc(2 * (int)sizeof(vec3_t), h_low);
        memset(vectors, 0, 2 * sizeof(vec3_t));
        ParseVector(build, text, 3, vectors[0]);
        ParseVector(build, text, 3, vectors[1]);
        bundle.tcGenVectors = vectors;
        bundle.tcGen = 9;
    } else {
        bundle.tcGen = Lookup(tcGenNames, token, bundle.tcGen);
    }
}

// One stage keyword other than the image ones; false when the stage fails.
bool ParseStageKeyword(shaderBuild_s &build, const char *token, const char **text, shaderStage_s *stage,
                       stageBits_s &bits) {
    // Texture keywords act on bundle 0, the one for which R_BeginShader provides modifier slots.
    textureBundle_s &bundle = stage->bundle[0];
    if (!K_stricmp(token, "videoMap")) {
        Token(text);
        bundle.videoMapHandle = -1;
    } else if (!K_stricmp(token, "alphaFunc")) {
        token = Token(text);
        int atest = Lookup(alphaFuncNames, token, 0);
        if (!atest) Warn("^3WARNING: invalid alphaFunc name '%s' in shader '%s'\n", token, build.shader.name);
        // The last "alphaFunc" counts, and an invalid one stores 0, which removes an earlier test.
        bits.atest = atest;
    } else if (!K_stricmp(token, "depthfunc")) {
        bits.depthFunc = Lookup(depthFuncNames, Token(text), bits.depthFunc);
    } else if (!K_stricmp(token, "detail")) {
        stage->isDetail = ktrue;
    } else if (!K_stricmp(token, "blendfunc")) {
        ParseBlendFunc(build, text, bits);
    } else if (!K_stricmp(token, "rgbGen")) {
        ParseRgbGen(build, text, stage);
    } else if (!K_stricmp(token, "alphaGen")) {
        ParseAlphaGen(build, text, stage);
    } else if (!K_stricmp(token, "texgen") || !K_stricmp(token, "tcGen")) {
        ParseTcGen(build, text, bundle);
    } else if (!K_stricmp(token, "tcMod")) {
        ParseTexMod(build, text, stage);
    } else if (!K_stricmp(token, "depthwrite")) {
        bits.depthMask = GLS_DEPTHMASK_TRUE;
        // Remembered so that a "blendfunc" further down does not clear the depth mask again.
        bits.depthMaskExplicit = true;
    } else if (!K_stricmp(token, "glow")) {
        stage->glow = ktrue;
        // One glowing stage marks the whole shader.
        build.shader.hasGlow = 1;
    } else if (!K_stricmp(token, "surfaceSprites")) {
        ParseSurfaceSprites(text, stage);
    } else if (!K_stricmpn(token, "ss", 2)) {
        ParseSurfaceSpriteOptional(build, token, text, stage);
    } else {
        Warn("^3WARNING: unknown parameter '%s' in shader '%s'\n", token, build.shader.name);
        // Fails the stage, hence the shader: ParseStage and ParseShader pass the false on, and
        // R_FindShader registers a default shader instead.
        return false;
    }
    return true;
}

// The stage's closing "}": default generators and the state bits.
void CloseStage(shaderStage_s *stage, stageBits_s &bits) {
    // Must run before the GL_ONE with GL_ZERO case below clears blendSrc: such a stage gets
    // CGEN_IDENTITY_LIGHTING here and would get CGEN_IDENTITY afterwards, like a stage without a
    // blend.
    if (stage->rgbGen == 0)
        stage->rgbGen = bits.blendSrc == GLS_SRCBLEND_ONE || bits.blendSrc == GLS_SRCBLEND_SRC_ALPHA
                            ? CGEN_IDENTITY_LIGHTING
                            : CGEN_IDENTITY;
    // GL_ONE with GL_ZERO simply overwrites the target, which is the same as no blending. Clearing
    // the factors keeps R_FinishStages from sorting the stage as a blended one, and depth writing
    // comes back.
    if (bits.blendSrc == GLS_SRCBLEND_ONE && bits.blendDst == GLS_DSTBLEND_ZERO) {
        bits.blendSrc = bits.blendDst = 0;
        bits.depthMask = GLS_DEPTHMASK_TRUE;
    }
    // Uses the final rgbGen, so it has to follow the default chosen above.
    if (stage->alphaGen == AGEN_IDENTITY && (stage->rgbGen == CGEN_LIGHTING_DIFFUSE || stage->rgbGen == CGEN_IDENTITY))
        stage->alphaGen = AGEN_SKIP;
    // The fields occupy separate bits and can be ORed: a stage with no state keywords gives 0x100,
    // and one with "blendfunc add" gives 0x22.
    stage->stateBits = (uint32_t)(bits.depthFunc | bits.atest | bits.depthMask | bits.blendSrc | bits.blendDst);
}

}  // namespace

// Starts after the opening brace and reads through the closing one. The stage must be zeroed
// beforehand, since 0 is what marks a generator as not chosen. On failure it stays partly filled
// and is not to be used.
kboolean ParseStage(shaderBuild_s &build, shaderStage_s *stage, const char **text) {
    stageBits_s bits;
    for (;;) {
        const char *token = Token(text, true);
        if (!token[0]) {
            ri->Printf(PRINT_ALL, "^3WARNING: no matching '}' found\n");
            return kfalse;
        }
        if (!strcmp(token, "}")) break;
        bool ok = IsImageKeyword(token) ? ParseStageImage(token, text, stage->bundle[0])
                                        : ParseStageKeyword(build, token, text, stage, bits);
        if (!ok) return kfalse;
    }
    CloseStage(stage, bits);
    return ktrue;
}

// Leaves the usable stages packed at the front of build.stages and returns their number, which is
// how many FinishShader copies. It may also set the sort, so it has to run before the opaque
// fallback is applied.
int R_FinishStages(shaderBuild_s &build, bool *hasLightmapStage) {
    *hasLightmapStage = false;
    int numActive = 0;
    for (const shaderStage_s &st : build.stages)
        if (st.active) numActive++;
    if (!numActive) return 0;

    // Extra lightmap styles: copies of the lightmap stage blended onto it.
    for (int i = 0; i < MAX_SHADER_STAGES; i++) {
        if (!build.stages[i].active || !build.stages[i].bundle[0].isLightmap) continue;
        int insert = i + 1;
        // Style 0 is served by the lightmap stage itself, and 255 ends the list. Styles {0, 5,
        // 255, 255} add one stage.
        for (int style = 1; style < 4 && build.shader.styles[style] != 255; style++) {
            // The last slot must be free, because the move below pushes its content out of the
            // array.
            if (insert >= MAX_SHADER_STAGES || build.stages[MAX_SHADER_STAGES - 1].active) break;
            // Opens a gap at insert. With 8 slots and insert at 1, the six stages 1 to 6 move to 2
            // to 7.
            memmove(&build.stages[insert + 1], &build.stages[insert], sizeof(shaderStage_s) * (size_t)(MAX_SHADER_STAGES - insert - 1));
            build.stages[insert] = build.stages[i];
            // Adds to what is already drawn, and only at equal depth, so the extra light falls on
            // the surface laid down before. The bits make 0x20022, with no depth write.
            build.stages[insert].stateBits = GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE | GLS_DEPTHFUNC_EQUAL;
            insert++;
        }
        break;
    }

    int count = 0;
    for (int i = 0; i < MAX_SHADER_STAGES; i++) {
        shaderStage_s &st = build.stages[i];
        if (!st.active) continue;
        // A stage without an image is dropped with a message, while the other stages of the shader
        // remain.
        if (!st.bundle[0].image[0]) {
            ri->Printf(PRINT_ALL, "^3Shader %s has a stage with no image\n", build.shader.name);
            st.active = kfalse;
            continue;
        }
        if (st.isDetail && !R_SettingInteger(R_Settings().detailtextures, R_DETAIL_TEXTURES)) {
            st.active = kfalse;
            continue;
        }
        if (st.bundle[0].isLightmap) *hasLightmapStage = true;
        if (!st.bundle[0].tcGen) st.bundle[0].tcGen = st.bundle[0].isLightmap ? TCGEN_LIGHTMAP : TCGEN_TEXTURE;
        uint32_t blend = st.stateBits & (GLS_SRCBLEND_BITS | GLS_DSTBLEND_BITS);
        if (blend && build.shader.sort == 0.0f) {
            // A blended stage that still writes depth gives sort 5. Otherwise "add" (0x22) gives
            // 15 and other blends, such as 0x65, give 14.
            if (st.stateBits & GLS_DEPTHMASK_TRUE)
                build.shader.sort = SORT_SEE_THROUGH;
            else if (blend == (GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE))
                build.shader.sort = SORT_BLEND1;
            else
                build.shader.sort = SORT_BLEND0;
        }
        // Closes the gaps left by dropped stages: if stage 1 was dropped, stage 2 moves to slot 1.
        // The old slot is cleared so that the stage does not remain active twice.
        if (count != i) {
            build.stages[count] = st;
            memset(&st, 0, sizeof(st));
        }
        count++;
    }
    return count;
}

// Corrects the lightmap set, looks for an existing record and only then builds one from the
// script. A missing or broken script still registers a record, marked as default, so the next
// request for that name finds it.
shaderRecord_s *R_FindShader(const char *name, const int *lightmapIndex, const byte *styles, kboolean) {
    if (!name || !name[0]) return tr.defaultShader;
    for (int i = 0; i < 4; i++) {
        if (lightmapIndex[i] < -4) {
            ri->Printf(PRINT_WARNING, "WARNING: shader '%s' has invalid lightmap index of %d\n", name,
                       lightmapIndex[i]);
            // Points the local parameter at the shared vertex-lit set; the caller's array is not
            // written. This has to precede the look-up, which compares these indexes with the
            // stored ones.
            lightmapIndex = lightmapsVertex;
            break;
        }
        // A lightmap number that is not loaded turns the whole set into vertex lighting, not just
        // the one entry. With no lightmaps loaded, this happens for every index of 0 or more.
        if (lightmapIndex[i] >= 0 && lightmapIndex[i] >= tr.numLightmaps) {
            lightmapIndex = lightmapsVertex;
            break;
        }
    }
    char strippedName[MAX_KPATH];
    COM_StripExtension(name, strippedName, sizeof(strippedName));
    if (shaderRecord_s *sh = R_LookupShader(strippedName, lightmapIndex, styles)) return sh;
    shaderBuild_s build;
    R_BeginShader(build, strippedName, lightmapIndex, styles);
    const char *text = FindShaderInShaderText(strippedName);
    if (!text || !ParseShader(build, &text)) return DefaultShader(build);
    build.shader.explicitlyDefined = 1;
    return FinishShader(build);
}

int RE_RegisterShaderLightMap(const char *name, const int *lightmapIndex, const byte *styles) {
    // Null is tested first because NameTooLong calls strlen. An empty name passes and comes back
    // from R_FindShader as tr.defaultShader.
    if (!name || NameTooLong(name)) return 0;
    return HandleOf(R_FindShader(name, lightmapIndex, styles, ktrue));
}

int RE_RegisterShader(const char *name) { return RE_RegisterShaderLightMap(name, lightmaps2d, stylesDefault); }

int RE_RegisterShaderNoMip(const char *name) {
    if (!name || NameTooLong(name)) return 0;
    // Differs from RE_RegisterShader in the last argument alone, which R_FindShader leaves unnamed
    // and does not use.
    return HandleOf(R_FindShader(name, lightmaps2d, stylesDefault, kfalse));
}

// Builds a shader around a given image without any script, with one or two stages chosen by the
// first lightmap index. The record is not marked as default, so it gets a handle of its own.
int RE_RegisterShaderFromImage(const char *name, const int *lightmapIndex, const byte *styles, image_s *image,
                               kboolean) {
    if (!name || !name[0] || NameTooLong(name)) return 0;
    // Tests the first index alone, which is also the one that the switch below uses.
    if (lightmapIndex[0] >= tr.numLightmaps) lightmapIndex = lightmapsFullBright;
    char strippedName[MAX_KPATH];
    COM_StripExtension(name, strippedName, sizeof(strippedName));
    // An existing default record of this name also matches, and HandleOf then returns 0.
    if (shaderRecord_s *sh = R_LookupShader(strippedName, lightmapIndex, styles)) return HandleOf(sh);
    shaderBuild_s build;
    R_BeginShader(build, strippedName, lightmapIndex, styles);
    shaderStage_s &first = build.stages[0];
    first.active = ktrue;
    first.bundle[0].image[0] = image;
    switch (lightmapIndex[0]) {
    case -1:  // no lightmap
        first.rgbGen = CGEN_IDENTITY_LIGHTING;
        first.stateBits = GLS_DEPTHMASK_TRUE;
        break;
    case -3:  // vertex lit
        // Value 5 is "exactVertex" in rgbGenNames.
        first.rgbGen = 5;
        first.alphaGen = AGEN_SKIP;
        first.stateBits = GLS_DEPTHMASK_TRUE;
        break;
    case -4:  // two-dimensional
        first.rgbGen = CGEN_VERTEX;
        first.alphaGen = AGEN_VERTEX;
        // Without the depth mask bit the image does not write depth, and the blend 0x65 leads
        // R_FinishStages to sort 14.
        first.stateBits = GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA;
        break;
    default:  // full-bright or a lightmap: the lightmap, then the image onto it
        // Replaces the image set above, which moves to the second stage.
        first.bundle[0].image[0] = R_WhiteImage();
        first.bundle[0].isLightmap = ktrue;
        first.rgbGen = CGEN_IDENTITY;
        first.stateBits = GLS_DEPTHMASK_TRUE;
        build.stages[1].active = ktrue;
        build.stages[1].bundle[0].image[0] = image;
        build.stages[1].rgbGen = CGEN_IDENTITY;
        // GL_DST_COLOR with GL_ZERO multiplies the image by what the first stage drew, so the
        // order of the two stages matters.
        build.stages[1].stateBits = GLS_SRCBLEND_DST_COLOR | GLS_DSTBLEND_ZERO;
        break;
    }
    return HandleOf(FinishShader(build));
}

void R_RemapShader(const char *shaderName, const char *newShaderName, const char *timeOffset) {
    // Prefers a record already registered under the name, whatever its lightmaps, and otherwise
    // registers one. A default shader counts as not found, so a remap neither starts from nor
    // leads to a bare one.
    auto find = [](const char *name) -> shaderRecord_s * {
        char stripped[MAX_KPATH];
        COM_StripExtension(name, stripped, sizeof(stripped));
        shaderRecord_s *sh = R_HashedShader(stripped);
        if (!sh) sh = R_FindShader(name, lightmapsNone, stylesDefault, ktrue);
        return sh && !sh->defaultShader ? sh : nullptr;
    };
    if (!shaderName || !newShaderName) return;
    shaderRecord_s *sh = find(shaderName);
    if (!sh) {
        ri->Printf(PRINT_ALL, "^3WARNING: R_RemapShader: shader %s not found\n", shaderName);
        return;
    }
    shaderRecord_s *sh2 = find(newShaderName);
    if (!sh2) {
        ri->Printf(PRINT_ALL, "^3WARNING: R_RemapShader: new shader %s not found\n", newShaderName);
        return;
    }
    // Records of one name share a bucket, and sh is the first of them in the chain, so walking on
    // from it reaches the variants with other lightmaps. Other names in the bucket are passed
    // over. A shader remapped to itself gets null, which undoes an earlier remap.
    for (shaderRecord_s *s = sh; s; s = s->next)
        if (!K_stricmp(s->name, sh->name)) s->remappedShader = s == sh2 ? nullptr : sh2;
    // The offset is stored in the target record, so shaders remapped to the same target share it
    // and the last call counts.
    if (timeOffset) sh2->timeOffset = (float)atof(timeOffset);
}
