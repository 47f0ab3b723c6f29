// State the scripting front door shares with its callbacks.
#pragma once

#include "scripting/skarn.h"

#include <map>
#include <string>

class CSequencer;
class CTaskManager;

// Each entity number's sequencer and task manager, owned by the front door;
// null when it has none or the number is outside 0..MAX_GENTITIES-1.
CSequencer *SKARN_Sequencer(int number);
CTaskManager *SKARN_TaskManager(int number);
// Sets both of a number in 0..MAX_GENTITIES-1 (nulls clear it); nothing for
// other numbers.
void SKARN_SetEntityTables(int number, CSequencer *sequencer, CTaskManager *taskManager);
// Every number without a sequencer or task manager.
void SKARN_ClearEntityTables(void);
// Debug output of level 4 and the run notice only for this entity; -1 all.
int SKARN_EntFilter(void);

// Script name (first 1023 characters, upper-cased) -> entity number.
std::map<std::string, int> &SKARN_EntList();
