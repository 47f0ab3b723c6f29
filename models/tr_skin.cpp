// Skins: files that map mesh surface names to shaders (or switch surfaces
// off), registered by name for one level; three-part names
// "prefix|head|torso|lower" load three files into one skin.
#include <cctype>
#include <cstdio>

#include <cstring>

#include "models/tr_local.h"

namespace {

// Longest token CommaParse can return, counting the terminator.
#define SKIN_TOKEN_SIZE 1024
// 58 characters, the 5 of ".skin" and the terminator make 64 bytes.
#define SKIN_PART_MAX 58  // prefix + part, so that prefix, part and ".skin" fit MAX_KPATH

// True only while RE_RegisterServerSkin is inside RE_RegisterSkin. RE_RegisterIndividualSkin reads
// it to choose between the server and the ordinary shader lookup.
kboolean gServerSkinHack;

// 1: split into the three outputs; 0: no three-part name; -1: a three-part
// name whose prefix and part together exceed SKIN_PART_MAX.
int SplitSkinName(const char *name, char *out1, char *out2, char *out3) {
    const char *bar = strchr(name, '|');
    if (!bar) return 0;
    const char *part[3];
    int len[3];
    part[0] = bar + 1;
    // Two more bars must follow the first, or the name counts as a plain file name. Any bar after
    // the third stays in the last part, whose length runs to the end of the string.
    for (int i = 0; i < 2; i++) {
        const char *next = strchr(part[i], '|');
        if (!next) return 0;
        len[i] = (int)(next - part[i]);
        part[i + 1] = next + 1;
    }
    len[2] = (int)strlen(part[2]);
    int prefix = (int)(bar - name);
    char *out[3] = {out1, out2, out3};
    // All three lengths are checked before anything is written, so the outputs are untouched on
    // -1.
    for (int i = 0; i < 3; i++)
        if (prefix + len[i] > SKIN_PART_MAX) return -1;
    // The pieces are not terminated inside name, so lengths bound them: "a/|h1|t1|l1" gives
    // "a/h1.skin", "a/t1.skin" and "a/l1.skin".
    for (int i = 0; i < 3; i++)
        snprintf(out[i], MAX_KPATH, "%.*s%.*s.skin", prefix, name, len[i], part[i]);
    return 1;
}

bool EndsWith(const char *s, const char *suffix) {
    size_t n = strlen(s), m = strlen(suffix);
    return n >= m && !strcmp(s + n - m, suffix);
}

// Appends one file's surfaces to the skin already stored at hSkin, so repeated calls build up one
// skin. An unreadable file gives 0; otherwise the result depends on the skin's total count,
// including surfaces from earlier files.
int RE_RegisterIndividualSkin(const char *name, int hSkin) {
    char *text = nullptr;
    if (ri->FS_ReadFile(name, (void **)&text) < 0 || !text) return 0;
    skin_s *skin = tr.skins[hSkin];
    char *text_p = text;
    for (;;) {
        char *token = CommaParse(&text_p);
        if (!token[0]) break;
        char surfName[MAX_KPATH];
        // The name must be copied out, since the next CommaParse call overwrites the buffer token
        // points to.
        K_strncpyz(surfName, token, sizeof(surfName));
        K_strlwr(surfName);
        if (*text_p == ',') text_p++;
        // A tag line is expected to have nothing after its comma. Reading a shader here would
        // swallow the next line's surface name.
        if (!strncmp(surfName, "tag_", 4)) continue;
        token = CommaParse(&text_p);
        // "cap_off,*off" adds nothing, while "cap_off,some/shader" is stored as surface "cap".
        if (EndsWith(surfName, "_off")) {
            if (!strcmp(token, "*off")) continue;
            surfName[strlen(surfName) - 4] = '\0';
        }
        // Surfaces stored so far are kept; break rather than return, so that the file buffer is
        // still freed.
        if (skin->numSurfaces >= MAX_SKIN_SURFACES) {
            ri->Printf(PRINT_ALL, "WARNING: RE_RegisterSkin( '%s' ) more than %u surfaces!\n", name,
                       (unsigned)MAX_SKIN_SURFACES);
            break;
        }
        skinSurface_s *surf = (skinSurface_s *)ri->Hunk_Alloc(sizeof(skinSurface_s), h_low);
        skin->surfaces[skin->numSurfaces] = surf;
        K_strncpyz(surf->name, surfName, sizeof(surf->name));
        if (gServerSkinHack)
            surf->shader = R_FindServerShader(token, lightmapsNone, stylesDefault, ktrue);
        else
            surf->shader = R_FindShader(token, lightmapsNone, stylesDefault, ktrue);
        skin->numSurfaces++;
    }
    ri->FS_FreeFile(text);
    return skin->numSurfaces ? hSkin : 0;
}

}  // namespace

// Returns the next token in a static buffer that each call overwrites, and moves *data_p past it.
// An empty token means the end of the text, but a comma at the start or an empty quoted string
// gives one too.
char *CommaParse(char **data_p) {
    static char com_token[SKIN_TOKEN_SIZE];
    int len = 0;
    com_token[0] = '\0';
    if (!data_p || !*data_p) return com_token;
    char *data = *data_p;
    // Repeats because a comment may be followed by more blanks or another comment. Comments are
    // recognised only before a token, so "a//b" stays whole.
    for (;;) {
        while (*data && (unsigned char)*data < '!') data++;
        if (!*data) {
            *data_p = data;
            return com_token;
        }
        if (data[0] == '/' && data[1] == '/') {
            while (*data && *data != '\n') data++;
        } else if (data[0] == '/' && data[1] == '*') {
            data += 2;
            while (*data && !(data[0] == '*' && data[1] == '/')) data++;
            if (*data) data += 2;
        } else {
            break;
        }
    }
    if (*data == '"') {
        data++;
        while (*data && *data != '"') {
            // Characters that do not fit are dropped but still consumed, so the next call starts
            // after the whole token.
            if (len < SKIN_TOKEN_SIZE - 1) com_token[len++] = *data;
            data++;
        }
        if (*data == '"') data++;
        com_token[len] = '\0';
        *data_p = data;
        return com_token;
    }
    // The comma is left for the caller: "head,x" returns "head" with *data_p on the comma. The
    // terminator is below '!', so it ends the loop as well.
    while ((unsigned char)*data >= '!' && *data != ',') {
        if (len < SKIN_TOKEN_SIZE - 1) com_token[len++] = *data;
        data++;
    }
    com_token[len] = '\0';
    *data_p = data;
    return com_token;
}

// The outputs are filled only when this returns ktrue, and each must hold MAX_KPATH bytes.
kboolean RE_SplitSkins(const char *INname, char *skinhead, char *skintorso, char *skinlower) {
    return SplitSkinName(INname, skinhead, skintorso, skinlower) == 1 ? ktrue : kfalse;
}

// Mended: a three-part name whose prefix and part do not fit a file name is
// refused (handle 0) instead of overrunning the name buffers; skin names may
// come from client user info.
int RE_RegisterSkin(const char *name) {
    if (!name || !name[0]) {
        ri->Printf(PRINT_ALL, "Empty name passed to RE_RegisterSkin\n");
        return 0;
    }
    if (strlen(name) >= MAX_KPATH) {
        ri->Printf(PRINT_ALL, "Skin name exceeds MAX_KPATH\n");
        return 0;
    }
    // Handle 0 means failure, so the search starts at 1. The comparison ignores case, and a known
    // name without surfaces gives 0 again without reading its file.
    for (int h = 1; h < tr.numSkins; h++) {
        skin_s *skin = tr.skins[h];
        if (!K_stricmp(skin->name, name)) return skin->numSurfaces ? h : 0;
    }
    if (tr.numSkins == MAX_SKINS) {
        ri->Printf(PRINT_ALL, "WARNING: RE_RegisterSkin( '%s' ) MAX_SKINS hit\n", name);
        return 0;
    }
    // The slot is taken before loading, so a name that fails keeps its slot and is found by the
    // search above next time.
    int hSkin = tr.numSkins++;
    skin_s *skin = (skin_s *)ri->Hunk_Alloc(sizeof(skin_s), h_low);
    tr.skins[hSkin] = skin;
    K_strncpyz(skin->name, name, sizeof(skin->name));
    skin->numSurfaces = 0;

    char parts[3][MAX_KPATH];
    int split = SplitSkinName(name, parts[0], parts[1], parts[2]);
    if (split < 0) return 0;
    if (split == 0) return RE_RegisterIndividualSkin(name, hSkin);
    int result = hSkin;
    // The three files share one handle, and a 0 from any of them ends the load with 0.
    for (int i = 0; i < 3; i++) {
        result = RE_RegisterIndividualSkin(parts[i], result);
        if (!result && i < 2) return 0;
    }
    return result;
}

// With a client running, the hunk mark made and the shader table present, the ordinary lookup is
// used. Otherwise the flag is raised for this one call and lowered again, so that later
// registrations are not affected.
int RE_RegisterServerSkin(const char *name) {
    if (ri->Cvar_VariableIntegerValue("cl_running") && ri->Com_TheHunkMarkHasBeenMade() &&
        ShaderHashTableExists())
        return RE_RegisterSkin(name);
    gServerSkinHack = ktrue;
    int result = RE_RegisterSkin(name);
    gServerSkinHack = kfalse;
    return result;
}

// Drops all handles by setting the count back to 1 and builds the default skin in slot 0.
// tr.defaultShader must be set beforehand, because its value is copied here.
void R_InitSkins(void) {
    tr.numSkins = 1;
    skin_s *skin = (skin_s *)ri->Hunk_Alloc(sizeof(skin_s), h_low);
    tr.skins[0] = skin;
    K_strncpyz(skin->name, "<default skin>", sizeof(skin->name));
    skin->numSurfaces = 1;
    skin->surfaces[0] = (skinSurface_s *)ri->Hunk_Alloc(sizeof(skinSurface_s), h_low);
    skin->surfaces[0]->shader = tr.defaultShader;
}

// Handle 0 and handles out of range give the default skin, so R_InitSkins must have run first.
skin_s *R_GetSkinByHandle(int hSkin) {
    if (hSkin < 1 || hSkin >= tr.numSkins) return tr.skins[0];
    return tr.skins[hSkin];
}
