// The size of a caller's message buffer, which every outcome text must fit. The interface header
// states the same number to callers; the DLL holds the two together at compile time.
#pragma once

namespace kelmira::buffer_sizes {

// Characters in a message buffer, the terminator included.
constexpr int kMessageCapacity = 256;

} // namespace kelmira::buffer_sizes
