// Ctrl-C and SIGTERM (Ctrl-Break on Windows) while a POD command runs: the
// first asks the operation to stop, which it does at once unless the POD is
// erasing or programming the flash (then once that command has answered), so
// it can tell the POD and close the port; a second ends the program at once.
#pragma once

// Installs the handlers: for SIGINT and SIGTERM, or the console's on Windows.
void CatchInterruptions();
// The signal that asked to stop (SIGINT for Ctrl-C, SIGTERM for Ctrl-Break);
// 0 while none did.
int InterruptingSignal();
// A stop waits for the POD to finish work on the flash: from now on a second
// stop says, as it ends the program, that the board may need a full erase.
void WarnOfFlashWorkWhenQuitting();
