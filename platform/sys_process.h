// Process exit paths and signal handling of the dedicated server.
//
// SIGHUP and SIGQUIT only record the signal; the frame loop then performs the
// orderly shutdown (Sys_HandlePendingSignal). The synchronous signals
// (SIGTRAP, SIGABRT, SIGBUS) cannot wait for the loop and shut down at once.
// A second signal during either shutdown exits at once with status 2.
#pragma once

// Called by the frame loop: when SIGHUP or SIGQUIT arrived, shuts the server
// down with "Received signal %d" and exits with status 2; else returns.
void Sys_HandlePendingSignal(void);
