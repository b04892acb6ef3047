// Reading the program's platform log (ScriptedProgram::PlatformCalls): where the entry point's
// run begins, which calls the entry point makes itself, which calls the main window's procedure
// makes for one message, and the functions that either may call at all.
#pragma once

#include "scripted_program.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace scripted {

using PlatformCalls = std::vector<PlatformCall>;

// The name under which the program imports the reading of the main window's instance:
// GetWindowLongPtrW on x64; on x86 the headers make that a name of GetWindowLongW.
const char* WindowLongFunction();

// The platform functions that the entry point and the main window's procedure call.
const std::set<std::string>& WindowPlatformFunctions();
// Those and the library's four exports: all that the program may call while its entry point
// runs.
const std::set<std::string>& FunctionsOfTheRun();

// Where the entry point's run begins: the first entry that finds the start counter changed (the
// entry point's first step is the increment, which is no call; the entries before it are the
// start-up of the language runtime). The log's size when the counter never changes.
std::size_t RunStart(const PlatformCalls& log);

// The calls of the log from `first` on that no recorded call came from inside of: those that
// the entry point made itself.
PlatformCalls EntryPointCalls(const PlatformCalls& log, std::size_t first);

// The calls that the main window's procedure made itself for one message: the message that the
// system sent at `message`, or the one that the DispatchMessageW call at `message` passed on.
PlatformCalls CallsFor(const PlatformCalls& log, std::size_t message);

// The first call of `function` whose first arguments are `leading`, or nullptr.
const PlatformCall* FindCall(const PlatformCalls& calls, const std::string& function,
                             const std::vector<std::uint64_t>& leading = {});

// The indexes of the messages `message` that the system sent the main window, in order.
std::vector<std::size_t> SentMessages(const PlatformCalls& log, UINT message);

// The calls after the last call of one of FunctionsOfTheRun and after the last sent message:
// the language runtime's end, once the entry point has returned.
std::vector<std::string> EndOfTheRuntime(const PlatformCalls& log);
// The log without them.
PlatformCalls WithoutTheRuntimesEnd(const PlatformCalls& log);

std::vector<std::string> Names(const PlatformCalls& calls);

// The calls from `first` on of a function that is not one of `functions`, or that is one of
// them, each with its place in the log.
std::vector<std::string> CallsOutside(const PlatformCalls& log, std::size_t first,
                                      const std::set<std::string>& functions);
std::vector<std::string> CallsAmong(const PlatformCalls& log, std::size_t first,
                                    const std::set<std::string>& functions);

void PrintTo(const PlatformCall& call, std::ostream* out);

} // namespace scripted
