// System events: the platform queue, the pushed-event queue, the journal that
// records every platform event (and, through the filesystem, every
// configuration read) and replays them, and the journal-aware clock. The
// frame's event loop is the spine's (com_eventloop.cpp).
//
// Queues are rings indexed by ever-growing unsigned counters (slot = counter
// modulo the size), so the counters may wrap.
#include "common/com_bytes.h"
#include "common/common.h"
#include "platform/sys_public.h"

#include <cstring>

#define MAX_QUED_EVENTS 256
#define MAX_PUSHED_EVENTS 1024

// A replayed payload is one console line and its NUL at most; anything larger
// can only come from a damaged journal.
#define MAX_JOURNAL_PAYLOAD MAX_STRING_CHARS

// On-disk journal record: five little-endian int32 fields, then four bytes in
// place of the payload pointer, written as zero (it means nothing on replay).
#define JOURNAL_RECORD_SIZE 24


static sysEvent_s eventQue[MAX_QUED_EVENTS];
static unsigned eventHead, eventTail;
static bool eventOverflowReported;

static sysEvent_s com_pushedEvents[MAX_PUSHED_EVENTS];
static unsigned com_pushedEventsHead, com_pushedEventsTail;
static bool pushedOverflowReported;

// ---------------------------------------------------------------- platform queue

void Sys_QueEvent(int time, sysEventType_t type, int value, int value2, int ptrLength, void *ptr) {
    if (eventHead - eventTail >= MAX_QUED_EVENTS) {
        if (!eventOverflowReported) {
            Com_Printf("Sys_QueEvent: overflow (event type %i) (value: %i) (value2: %i)\n", type, value,
                       value2);
            eventOverflowReported = true;
        }
        sysEvent_s *oldest = &eventQue[eventTail % MAX_QUED_EVENTS];
        if (oldest->ptr) Z_Free(oldest->ptr);
        eventTail++;
    } else {
        eventOverflowReported = false;
    }
    sysEvent_s *ev = &eventQue[eventHead % MAX_QUED_EVENTS];
    eventHead++;
    ev->time = time ? time : Sys_Milliseconds();
    ev->type = type;
    ev->value = value;
    ev->value2 = value2;
    ev->ptrLength = ptrLength;
    ev->ptr = ptr;
}

sysEvent_s Sys_GetEvent(void) {
    if (eventHead == eventTail) {
        const char *s = Sys_ConsoleInput();
        if (s) {
            int len = (int)strlen(s) + 1;
            char *b = (char *)Z_Malloc(len, TAG_EVENT, kfalse);
            memcpy(b, s, (size_t)len);
            Sys_QueEvent(0, SEV_CONSOLE, 0, 0, len, b);
        }
    }
    if (eventHead == eventTail) {
        sysEvent_s ev;
        memset(&ev, 0, sizeof(ev));
        ev.time = Sys_Milliseconds();
        return ev;
    }
    return eventQue[(eventTail++) % MAX_QUED_EVENTS];
}

// ---------------------------------------------------------------- pushed events

void Com_InitPushEvent(void) {
    memset(com_pushedEvents, 0, sizeof(com_pushedEvents));
    com_pushedEventsHead = 0;
    com_pushedEventsTail = 0;
    pushedOverflowReported = false;
}

void Com_PushEvent(sysEvent_s *event) {
    if (com_pushedEventsHead - com_pushedEventsTail >= MAX_PUSHED_EVENTS) {
        if (!pushedOverflowReported) {
            Com_Printf("WARNING: Com_PushEvent overflow\n");
            pushedOverflowReported = true;
        }
        sysEvent_s *oldest = &com_pushedEvents[com_pushedEventsTail % MAX_PUSHED_EVENTS];
        if (oldest->ptr) Z_Free(oldest->ptr);
        com_pushedEventsTail++;
    } else {
        pushedOverflowReported = false;
    }
    com_pushedEvents[com_pushedEventsHead % MAX_PUSHED_EVENTS] = *event;
    com_pushedEventsHead++;
}

// ---------------------------------------------------------------- journal records

// The record's fields, once for both directions; the payload pointer's
// place is written as zero and skipped on replay.
template <typename Io, typename Event> static void Journal_RecordFields(Io &io, Event &ev) {
    io.Field(ev.time);
    io.Field(ev.type);
    io.Field(ev.value);
    io.Field(ev.value2);
    io.Field(ev.ptrLength);
    io.FieldZeros(4);
}

static sysEvent_s Journal_ReadEvent(void) {
    byte rec[JOURNAL_RECORD_SIZE];
    if (com_fileServices.Read(rec, JOURNAL_RECORD_SIZE, comState.journalFile) != JOURNAL_RECORD_SIZE)
        Com_Error(ERROR_FATAL, "Error reading from journal file");
    sysEvent_s ev;
    ByteReader r(rec, JOURNAL_RECORD_SIZE);
    Journal_RecordFields(r, ev);
    ev.ptr = nullptr;
    if (ev.ptrLength < 0 || ev.ptrLength > MAX_JOURNAL_PAYLOAD)
        Com_Error(ERROR_FATAL, "Error reading from journal file");
    if (ev.ptrLength) {
        // One byte more than stored, zeroed: the text is terminated even when
        // the stored payload is not.
        ev.ptr = Z_Malloc(ev.ptrLength + 1, TAG_EVENT, ktrue);
        if (com_fileServices.Read(ev.ptr, ev.ptrLength, comState.journalFile) != ev.ptrLength)
            Com_Error(ERROR_FATAL, "Error reading from journal file");
    }
    return ev;
}

static void Journal_WriteEvent(const sysEvent_s &ev) {
    byte rec[JOURNAL_RECORD_SIZE];
    ByteWriter w(rec, JOURNAL_RECORD_SIZE);
    Journal_RecordFields(w, ev);
    if (com_fileServices.Write(rec, JOURNAL_RECORD_SIZE, comState.journalFile) != JOURNAL_RECORD_SIZE)
        Com_Error(ERROR_FATAL, "Error writing to journal file");
    if (ev.ptrLength && com_fileServices.Write(ev.ptr, ev.ptrLength, comState.journalFile) != ev.ptrLength)
        Com_Error(ERROR_FATAL, "Error writing to journal file");
}

sysEvent_s Com_GetRealEvent(void) {
    if (comCvars.journal && comCvars.journal->integer == 2) return Journal_ReadEvent();
    sysEvent_s ev = Sys_GetEvent();
    if (comCvars.journal && comCvars.journal->integer == 1) Journal_WriteEvent(ev);
    return ev;
}

sysEvent_s Com_GetEvent(void) {
    if (com_pushedEventsHead != com_pushedEventsTail)
        return com_pushedEvents[(com_pushedEventsTail++) % MAX_PUSHED_EVENTS];
    return Com_GetRealEvent();
}

void Com_InitJournaling(void) {
    Com_StartupVariable("journal");
    comCvars.journal = Cvar_Get("journal", "0", CVAR_INIT);
    if (!comCvars.journal->integer) return;

    const comFileServices_s &fs = com_fileServices;
    if (comCvars.journal->integer == 1) {
        Com_Printf("Journaling events\n");
        if (fs.FOpenFileWrite) {
            comState.journalFile = fs.FOpenFileWrite("journal.dat", ktrue);
            comState.journalDataFile = fs.FOpenFileWrite("journaldata.dat", ktrue);
        }
    } else if (comCvars.journal->integer == 2) {
        Com_Printf("Replaying journaled events\n");
        if (fs.FOpenFileRead) {
            fs.FOpenFileRead("journal.dat", &comState.journalFile, ktrue);
            fs.FOpenFileRead("journaldata.dat", &comState.journalDataFile, ktrue);
        }
    }

    if (!comState.journalFile || !comState.journalDataFile) {
        Cvar_Set2("journal", "0", 0, ktrue);
        if (comState.journalFile) fs.FCloseFile(comState.journalFile);
        if (comState.journalDataFile) fs.FCloseFile(comState.journalDataFile);
        comState.journalFile = 0;
        comState.journalDataFile = 0;
        Com_Printf("Couldn't open journal files\n");
    }
}

// ---------------------------------------------------------------- clock and loop

int Com_Milliseconds(void) {
    sysEvent_s ev;
    // Events read while looking for the time wait in the pushed queue.
    for (;;) {
        ev = Com_GetRealEvent();
        if (ev.type == SEV_NONE) break;
        Com_PushEvent(&ev);
    }
    return ev.time;
}
