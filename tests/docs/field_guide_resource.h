// The id of the resource in docs_tests.exe that holds the field guide's bytes as they stand.
#pragma once

#define IDR_FIELD_GUIDE 1
