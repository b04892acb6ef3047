// The program's own platform calls, logged from inside its process (script_block.h, PlatformLog):
// every function slot of the program's import address table gets a stand-in (stand_ins.h, the
// module watched whole), before any code of the program runs. The functions that the main
// window's start-up and its procedure call get a stand-in of their own exact type that logs the
// arguments and the answer, and makes the calls fail that the test scripted to fail; every other
// function, the library's exports among them, gets a thunk that logs only that it was called.
#pragma once

#include "script_block.h"

namespace scripted {

// Puts the stand-ins into the program's slots and logs into `block` from then on, for as long as
// the process runs. Called once, from DllMain, while the loader holds its lock and before the
// program's own start-up code runs: it reads the program's headers, asks for memory and changes
// page protections, and calls nothing that loads a module or waits for another thread. The hooks
// that the log needs besides are set at the program's first recorded call.
void StartRecording(Block& block);

// Puts the program's slots back and logs no more: from DllMain as the process ends, before the
// thunks go.
void StopRecording();

} // namespace scripted
