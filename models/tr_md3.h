// MD3 model images ("ZLP3"), read only by the model system's full
// registration path (never taken on this server): field offsets, the
// first-load checks, the loader and the two readers, tag interpolation and
// bounds.
//
// Byte order: little-endian, fields read with the readers of tr_mdx.h.
// Choices: a frame record begins with its bounds (mins, then maxs, three
// floats each); frame f's tags are the tag count records from
// ofsTags + 112 x (f x tag count); tag names compare without case; frames
// outside the model's range are taken as its nearest frame.
#pragma once

#include "models/tr_local.h"
#include "models/tr_mdx.h"

// Header, 108 bytes.
enum {
    MD3_OFS_IDENT = 0, MD3_OFS_VERSION = 4, MD3_OFS_NAME = 8, MD3_OFS_FLAGS = 72, MD3_OFS_NUMFRAMES = 76,
    MD3_OFS_NUMTAGS = 80, MD3_OFS_NUMSURFACES = 84, MD3_OFS_NUMSKINS = 88, MD3_OFS_OFSFRAMES = 92,
    MD3_OFS_OFSTAGS = 96, MD3_OFS_OFSSURFACES = 100, MD3_OFS_OFSEND = 104, MD3_HEADER_SIZE = 108
};
// Surface header, 108 bytes; offsets inside are from the surface.
enum {
    MD3_SURF_IDENT = 0, MD3_SURF_NAME = 4, MD3_SURF_FLAGS = 68, MD3_SURF_NUMFRAMES = 72, MD3_SURF_NUMSHADERS = 76,
    MD3_SURF_NUMVERTS = 80, MD3_SURF_NUMTRIANGLES = 84, MD3_SURF_OFSTRIANGLES = 88, MD3_SURF_OFSSHADERS = 92,
    MD3_SURF_OFSST = 96, MD3_SURF_OFSXYZNORMALS = 100, MD3_SURF_OFSEND = 104, MD3_SURF_SIZE = 108
};
// Tag, 112 bytes: name, origin, three axes.
enum { MD3_TAG_NAME = 0, MD3_TAG_ORIGIN = 64, MD3_TAG_AXIS = 76, MD3_TAG_SIZE = 112 };
#define MD3_FRAME_BOUNDS_SIZE 24
#define MD3_MAX_VERTS 1000      // per surface
#define MD3_MAX_TRIANGLES 2000  // per surface
#define MD3_SURFACE_IDENT 6     // written into each surface at first load

// A tag's place: origin and three unit axes.
struct orientation_t {
    vec3_t origin;
    vec3_t axis[3];
};

// ktrue when ofsEnd lies inside length and the surface chain, the tag table
// and frame 0's bounds lie inside ofsEnd. The vertex limits are the
// loader's.
kboolean Md3_CheckImage(const byte *image, int length);
// Loads LOD lod of mod from an MD3 image (full path only).
kboolean R_LoadMD3(model_s *mod, int lod, void *buffer, int length, const char *name, kboolean &bAdopted);
// Tag tagName of model handle interpolated from startFrame (frac 0) to
// endFrame (frac 1), its axes renormalised; kfalse with a cleared tag (zero
// origin, unit axes) when the model is no MD3 model or has no such tag.
int R_LerpTag(orientation_t *tag, int handle, int startFrame, int endFrame, float frac, const char *tagName);
// The bounds of frame 0 of an MD3 model; zero for every other model (the
// registry holds no brush models on this server).
void R_ModelBounds(int handle, vec3_t mins, vec3_t maxs);
