// The legacy game interface: a module that offers only dllEntry and vmMain
// reaches every engine service through numbered system calls. Each argument
// arrives as an int32: pointers unchanged (through VM_ArgPtr), floats as their
// bit patterns; results go back the same way. Almost every number does what
// one import slot does; the service ranges go through the same forwarding
// routines as the import table.
#include <cmath>
#include <array>
#include <cstring>
#include <type_traits>
#include <utility>

#include "common/k_math.h"
#include "common/vm.h"
#include "platform/sys_public.h"
#include "server/sv_bot.h"
#include "server/sv_game.h"

namespace {

// ---- argument and result conversions ----

template <typename T>
T LegacyArg(intptr_t value) {
    if constexpr (std::is_pointer_v<T>) {
        return (T)VM_ArgPtr(value);
    } else if constexpr (std::is_same_v<T, float>) {
        const int32_t bits = (int32_t)value;
        float f;
        memcpy(&f, &bits, sizeof(f));
        return f;
    } else {
        return (T)value;
    }
}

template <typename T>
intptr_t LegacyResult(T result) {
    if constexpr (std::is_pointer_v<T>) {
        return (intptr_t)result;
    } else if constexpr (std::is_same_v<T, float>) {
        int32_t bits;
        memcpy(&bits, &result, sizeof(bits));
        return bits;
    } else {
        return (intptr_t)result;
    }
}

template <typename R, typename... A, size_t... I>
intptr_t CallWith(R (*fn)(A...), intptr_t *args, std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
        fn(LegacyArg<A>(args[I + 1])...);
        return 0;
    } else {
        return LegacyResult(fn(LegacyArg<A>(args[I + 1])...));
    }
}

// Calls fn with args[1..n] converted to its parameter types.
template <typename R, typename... A>
intptr_t CallLegacy(R (*fn)(A...), intptr_t *args) {
    return CallWith(fn, args, std::index_sequence_for<A...>{});
}

float ArgFloat(intptr_t value) { return LegacyArg<float>(value); }
intptr_t FloatResult(float f) { return LegacyResult(f); }
void *ArgPtr(intptr_t value) { return VM_ArgPtr(value); }

// The table legacy calls go through: the import table's own filler fills it
// at the first call.
gameimport_s legacyTable;

// ---- the converted entity ----

// The record scripting sees in place of the module's entity (calls 59, 62,
// 67, 68, 69). What scripting writes lands here and is not copied back.
sharedEntity_s gLocalModifier;

sharedEntity_s *ConvertedEntity(intptr_t value) {
    const sharedEntity_s *ent = (const sharedEntity_s *)VM_ArgPtr(value);
    if (!ent) return nullptr;
    sharedEntity_s *local = &gLocalModifier;
    memcpy(&local->s, &ent->s, sizeof(local->s));
    memcpy(&local->r, &ent->r, offsetof(sharedEntity_s, unused712) - offsetof(sharedEntity_s, r));
    local->morrow2 = (CMorrow2Info_v *)VM_ArgPtr((intptr_t)ent->morrow2);
    local->unused712 = VM_ArgPtr((intptr_t)ent->unused712);
    for (int i = 0; i < 17; i++) local->behaviourScripts[i] = (char *)VM_ArgPtr((intptr_t)ent->behaviourScripts[i]);
    local->scriptName = (char *)VM_ArgPtr((intptr_t)ent->scriptName);
    local->unused788 = ent->unused788;
    local->unused792 = VM_ArgPtr((intptr_t)ent->unused792);
    local->targetName = (char *)VM_ArgPtr((intptr_t)ent->targetName);
    local->className = (char *)VM_ArgPtr((intptr_t)ent->className);
    return local;
}

// A forwarding slot called with the converted entity in place of its first argument.
template <typename R, typename... A, size_t... I>
intptr_t CallConvertedWith(R (*fn)(sharedEntity_s *, A...), intptr_t *args, std::index_sequence<I...>) {
    sharedEntity_s *ent = ConvertedEntity(args[1]);
    if constexpr (std::is_void_v<R>) {
        fn(ent, LegacyArg<A>(args[I + 2])...);
        return 0;
    } else {
        return LegacyResult(fn(ent, LegacyArg<A>(args[I + 2])...));
    }
}

template <typename R, typename... A>
intptr_t CallWithConvertedEntity(R (*fn)(sharedEntity_s *, A...), intptr_t *args) {
    return CallConvertedWith(fn, args, std::index_sequence_for<A...>{});
}

// ---- the numbered calls of the import list ----

using legacyCall_t = intptr_t (*)(intptr_t *args);

template <auto Slot>
intptr_t LegacySlot(intptr_t *args) {
    return CallLegacy(legacyTable.*Slot, args);
}
template <auto Slot>
intptr_t LegacySlotWithEntity(intptr_t *args) {
    return CallWithConvertedEntity(legacyTable.*Slot, args);
}

// The call of one row of the list: none, the slot's, or the slot's with the
// converted entity.
template <int Legacy, auto Slot>
constexpr legacyCall_t LegacyCallFor() {
    if constexpr (Legacy < 0)
        return nullptr;
    else if constexpr ((Legacy & GAME_LEGACY_ENTITY) != 0)
        return LegacySlotWithEntity<Slot>;
    else
        return LegacySlot<Slot>;
}

constexpr int LEGACY_CALL_COUNT = 635;  // numbers 0-634

// The call of every legacy number the list gives a slot; null for the others.
constexpr std::array<legacyCall_t, LEGACY_CALL_COUNT> LegacyCalls() {
    std::array<legacyCall_t, LEGACY_CALL_COUNT> calls{};
#define SV_LEGACY_ROW(slot, legacy, ret, name, params, target) \
    if ((legacy) >= 0) calls[(legacy) & ~GAME_LEGACY_ENTITY] = LegacyCallFor<(legacy), &gameimport_s::name>();
    GAME_IMPORT_SLOTS(SV_LEGACY_ROW)
#undef SV_LEGACY_ROW
    return calls;
}
constexpr std::array<legacyCall_t, LEGACY_CALL_COUNT> legacyCalls = LegacyCalls();

}  // namespace

// The calls written by hand: those no slot makes, or makes with other arguments.
static intptr_t SV_EngineSystemCall(intptr_t *args, bool *handled) {
    *handled = true;
    switch (args[0]) {
    case 0: Com_Printf("%s", (const char *)ArgPtr(args[1])); return 0;
    case 1: Com_Error(ERROR_DROP, "%s", (const char *)ArgPtr(args[1]));
    case 2: return Sys_Milliseconds(kfalse);
    case 27:  // the eighth argument is ignored, the ninth is the LOD
    case 28:  // trace flags from the eighth argument
    case 49:  // capsule
        SV_Trace((trace_s *)ArgPtr(args[1]), (const float *)ArgPtr(args[2]), (const float *)ArgPtr(args[3]),
                 (const float *)ArgPtr(args[4]), (const float *)ArgPtr(args[5]), (int)args[6], (int)args[7],
                 args[0] == 49 ? 1 : 0, args[0] == 27 ? 0 : (int)args[8], (int)args[9]);
        return 0;
    case 37:
    case 50:
        return SV_EntityContact((const float *)ArgPtr(args[1]), (const float *)ArgPtr(args[2]),
                                (const sharedEntity_s *)ArgPtr(args[3]), args[0] == 50 ? 1 : 0);
    case 51: return 0;

    // library routines
    case 100: return (intptr_t)memset(ArgPtr(args[1]), (int)args[2], (size_t)args[3]);
    case 101: return (intptr_t)memcpy(ArgPtr(args[1]), ArgPtr(args[2]), (size_t)args[3]);
    case 102: return (intptr_t)strncpy((char *)ArgPtr(args[1]), (const char *)ArgPtr(args[2]), (size_t)args[3]);
    case 103: return FloatResult(sinf(ArgFloat(args[1])));
    case 104: return FloatResult(cosf(ArgFloat(args[1])));
    case 105: return FloatResult((float)atan2((double)ArgFloat(args[1]), (double)ArgFloat(args[2])));
    case 106: return FloatResult(sqrtf(ArgFloat(args[1])));
    case 107: return CallLegacy(MatrixMultiply, args);
    case 108: return CallLegacy(AngleVectors, args);
    case 109: return CallLegacy(PerpendicularVector, args);
    case 110: return FloatResult(floorf(ArgFloat(args[1])));
    case 111: return FloatResult(ceilf(ArgFloat(args[1])));
    case 112:
    case 113: return 0;
    case 114: return FloatResult(K_acos(ArgFloat(args[1])));
    case 115: return FloatResult(K_asin(ArgFloat(args[1])));

    case 631:
    case 632: return 0;
    }
    *handled = false;
    return 0;
}

intptr_t SV_GameSystemCalls(intptr_t *args) {
    static bool filled;
    if (!filled) {
        SV_FillForwardingImports(&legacyTable);
        filled = true;
    }
    if (args[0] >= 0 && args[0] < LEGACY_CALL_COUNT && legacyCalls[args[0]]) return legacyCalls[args[0]](args);
    bool handled;
    const intptr_t result = SV_EngineSystemCall(args, &handled);
    if (handled) return result;
    Com_Error(ERROR_DROP, "Bad game system trap: %ld", (long)args[0]);
}
