// Process exit paths and signal handling of the dedicated server.
//
// SIGHUP, SIGQUIT, SIGTERM and SIGINT only record the signal; the frame loop
// then performs the orderly shutdown (Sys_HandlePendingSignal). The
// synchronous signals (SIGTRAP, SIGABRT, SIGBUS) cannot wait for the loop:
// their handler restores the terminal, writes "Received signal %d,
// exiting...", and calls _exit(2), with nothing that is unsafe in a handler
// (no shutdown, no allocation, no stdio). A second signal during the deferred
// shutdown exits the same way with "DOUBLE SIGNAL FAULT: ...". SIGPIPE and
// SIGXFSZ are ignored: a write to a vanished reader or past a file-size
// limit fails and is reported or dropped.
#pragma once

// First act of main, before anything opens a descriptor: each of standard
// input, output and error that is closed is opened on "/dev/null" (input
// read-only, the others write-only), so the socket or a file can never take
// its number and be read as console input or written with console text.
void Sys_OpenStandardDescriptors(void);

// Called by the frame loop: when a stop signal arrived, shuts the server
// down with "Received signal %d" and exits with status 2; else returns.
void Sys_HandlePendingSignal(void);
