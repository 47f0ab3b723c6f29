// The release number and the platform, written once: the start-up banner,
// the read-only "version" cvar and the server's status listing are made
// from them.
#ifndef COM_VERSION_H
#define COM_VERSION_H

#define COM_VERSION_NUMBER "1.0.1.0"
#define COM_PLATFORM "linux-i386"
#define COM_BANNER_TEXT "Corvane-MP: v" COM_VERSION_NUMBER
#define COM_VERSION_TEXT "ZUmp: v" COM_VERSION_NUMBER

#endif
