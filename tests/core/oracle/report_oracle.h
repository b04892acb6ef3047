// Both reports as text, worked out from a file's bytes by the rules that the fuzz checks hold
// every report to (report_rules.h), for inputs too many or too large to write out line by line.
// The tests hold it against the literal lines of the worked examples and of the fixtures with
// distinct fields, so that the rules stand on text written out by hand.
#pragma once

#include "fixture_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace fixtures {

// The bitmap report of a file of at least 54 bytes that starts with B M, lines ending in CR LF;
// a failure of the calling test for other bytes.
std::wstring ExpectedBitmapReport(const Bytes& bytes);

// The icon report of a file whose directory and information headers lie inside it; a failure
// of the calling test for other bytes.
std::wstring ExpectedIconReport(const Bytes& bytes);

// Success when `actual` is `expected`; otherwise names the first line that differs and shows it
// both ways, without printing reports of a million lines whole.
::testing::AssertionResult SameReport(const std::wstring& actual, const std::wstring& expected);

} // namespace fixtures
