// One program at a time on a serial terminal: the terminal's exclusive mode
// keeps other openers out, and an advisory lock on the device catches a second
// copy of this program where exclusive mode does not hold (root ignores it).
#pragma once
#include "ComPort.h"

namespace platform {

// Claims an open terminal for this program. False, with error set, when
// another program holds it (EBUSY) or the claim fails; the caller then closes
// the descriptor without releasing anything.
bool ClaimTerminal(int fd, OsError& error);
// Gives the terminal back before it is closed, so that the next program may
// open it: a pseudo-terminal keeps its exclusive mode after the last close.
void ReleaseTerminal(int fd);
// Whether an open failed because another program has the port.
bool MeansPortInUse(int code);

} // namespace platform
