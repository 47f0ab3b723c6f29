// Module loading and calls into a loaded shared-library module.
#pragma once

void VM_Init(void);
