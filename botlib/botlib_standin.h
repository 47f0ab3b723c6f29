// What later parts of the bot library will build, with the final names and
// signatures: the export slots not yet built and what set-up, shutdown, the
// frame and map load call. Each stands in by returning 0 or doing nothing.
// Each part that is built moves its declarations to its own header and its
// definitions out of botlib_standin.cpp.
#pragma once

#include "botlib/bot_records.h"
#include "botlib/aas_route.h"
#include "botlib/botlib.h"
// The parts built so far.
#include "botlib/ai_character.h"
#include "botlib/ai_chat.h"
#include "botlib/ai_goals.h"
#include "botlib/ai_movement.h"
#include "botlib/ai_weapons.h"
#include "botlib/ai_weights.h"
#include "botlib/ea_input.h"

