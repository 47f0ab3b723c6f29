// State the scripting front door shares with its callbacks.
#pragma once

#include <map>
#include <string>

// Script name (first 1023 characters, upper-cased) -> entity number.
std::map<std::string, int> &SKARN_EntList();
