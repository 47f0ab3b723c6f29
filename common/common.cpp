// Start-up, frame loop and shutdown of the process. (Minimal working form;
// completed by the process spine.)
#include "common/common.h"

cvar_s *com_developer;
cvar_s *com_dedicated;
cvar_s *com_homepath;
