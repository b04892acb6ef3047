// Any bytes through the bitmap report builder: refused exactly when they are no bitmap or end
// before the two headers, and otherwise 23 lines that print the headers' values under the
// checks' own captions.
#include "report_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t count) {
    fuzzing::CheckReport(fuzzing::kBitmapRules, bytes, count);
    return 0;
}
