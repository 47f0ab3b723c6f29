// Process exit paths and signal handling of the dedicated server.
//
// SIGHUP, SIGQUIT, SIGTERM and SIGINT only record the signal; the frame loop
// then performs the orderly shutdown (Sys_HandlePendingSignal). SIGPIPE is
// ignored: a write to a vanished reader fails and is dropped. The synchronous signals
// (SIGTRAP, SIGABRT, SIGBUS) cannot wait for the loop and shut down at once.
// A second signal during either shutdown exits at once with status 2.
#pragma once

// First act of main, before anything opens a descriptor: each of standard
// input, output and error that is closed is opened on "/dev/null" (input
// read-only, the others write-only), so the socket or a file can never take
// its number and be read as console input or written with console text.
void Sys_OpenStandardDescriptors(void);

// Called by the frame loop: when a stop signal arrived, shuts the server
// down with "Received signal %d" and exits with status 2; else returns.
void Sys_HandlePendingSignal(void);
