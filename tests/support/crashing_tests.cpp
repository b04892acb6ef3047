// A test program whose one test crashes, on the shared main (windows_test_main.cpp): what the
// test main's own test (test_main_test.cpp) runs to see how such a program ends.
#include <gtest/gtest.h>

TEST(Crash, WritesThroughANullPointer) {
    volatile int* volatile nowhere = nullptr;
    *nowhere = 1;
}
