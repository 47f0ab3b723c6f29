// Connection challenges: a keyed MD5 of the caller's address and a time
// slot, so a client proves it receives packets at its address without the
// server keeping a table of challenges handed out.
#include <cstdlib>
#include <cstring>

#include "common/md5.h"
#include "platform/sys_public.h"
#include "server/server.h"
#include "server/sv_clients.h"

#define CHALLENGE_KEY_LENGTH 16
#define CHALLENGE_SLOT_SHIFT 14  // a time slot is 16384 ms of the caller's svs.time

static hmacMD5Context_t challengeKey;
static kboolean challengeKeySet;

void SV_ChallengeShutdown(void) {
    memset(&challengeKey, 0, sizeof(challengeKey));
    challengeKeySet = kfalse;
}

void SV_ChallengeInit(void) {
    SV_ChallengeShutdown();
    byte key[CHALLENGE_KEY_LENGTH];
    if (!Sys_RandomBytes(key, sizeof(key)))
        Com_Error(ERROR_FATAL, "SV_ChallengeInit: Sys_RandomBytes failed");
    HMAC_MD5_Init(&challengeKey, key, sizeof(key));
    memset(key, 0, sizeof(key));
    challengeKeySet = ktrue;
}

// Bits 0-30 from the digest, bit 31 the low bit of the slot.
static int SV_ChallengeForSlot(netadr_s from, int slot) {
    const char *text = NET_AdrToString(from);
    HMAC_MD5_Update(&challengeKey, (const unsigned char *)text, (unsigned)strlen(text));
    uint32_t s = (uint32_t)slot;
    const unsigned char slotBytes[4] = {(unsigned char)s, (unsigned char)(s >> 8),
                                        (unsigned char)(s >> 16), (unsigned char)(s >> 24)};
    HMAC_MD5_Update(&challengeKey, slotBytes, sizeof(slotBytes));
    unsigned char digest[16];
    HMAC_MD5_Final(&challengeKey, digest);
    HMAC_MD5_Reset(&challengeKey);
    uint32_t word = (uint32_t)digest[0] | (uint32_t)digest[1] << 8 | (uint32_t)digest[2] << 16 |
                    (uint32_t)digest[3] << 24;
    return (int)((word & 0x7FFFFFFFu) | (s << 31));
}

int SV_CreateChallenge(int time, netadr_s from) {
    if (!challengeKeySet) return 0;
    return SV_ChallengeForSlot(from, time >> CHALLENGE_SLOT_SHIFT);
}

kboolean SV_VerifyChallenge(int time, int challenge, netadr_s from) {
    if (!challengeKeySet) return kfalse;
    int slot = time >> CHALLENGE_SLOT_SHIFT;
    // Bit 31 tells the slot the challenge was made in: this one or the one before.
    if ((int)(((uint32_t)challenge >> 31) & 1) != (slot & 1)) slot--;
    return SV_ChallengeForSlot(from, slot) == challenge ? ktrue : kfalse;
}

void SV_GetChallenge(netadr_s from) {
    if (Cvar_VariableIntegerValue("ui_singlePlayerActive")) return;
    if (SVC_RateLimitAddress(from, 10, 1000, Sys_Milliseconds())) {
        Com_DPrintf("SV_GetChallenge: rate limit from %s exceeded, dropping request\n",
                    NET_AdrToString(from));
        return;
    }
    NET_OutOfBandPrint(NS_SERVER, from, "challengeResponse %i %i", SV_CreateChallenge(svs.time, from),
                       atoi(Cmd_Argv(1)));
}
