// The threads of the test program's own process, for a program that must not end while any of
// them still runs.
#pragma once

#include <windows.h>

#include <set>

namespace support {

// Waits until every thread of this process but the calling one and those in `ignored` has
// ended, for at most `limit_ms` milliseconds in all. True when they all ended in time.
bool WaitForOtherThreads(DWORD limit_ms, const std::set<DWORD>& ignored = {});

// The ids of this process's threads as they are now.
std::set<DWORD> ThreadsOfThisProcess();

} // namespace support
