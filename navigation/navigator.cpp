// The navigation graph. (Init is filled in by the process spine.)
#include "navigation/navigator.h"

CNavigator navigator;
void CNavigator::Init() {}
