// The size of a caller's message buffer, which every outcome text must fit.
#pragma once

namespace kelmira {

// Characters in a message buffer, the terminator included.
constexpr int kMessageCapacity = 256;

} // namespace kelmira
