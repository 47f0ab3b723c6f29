// Stand-in for module loading until it lands.
#include "common/vm.h"

void VM_Init(void) {}
