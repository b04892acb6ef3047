// The thunks that note a call and go on: the note comes first with the thunk's number, then the
// function runs with every argument as the caller passed it, in registers and on the stack, its
// answer reaches the caller, and the last-error code that the caller set is still there.
#include "noting_thunks.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// Fixed storage: the note must not allocate, which could change the last-error code.
constexpr std::uint32_t kMaxNotes = 8;
std::uint32_t g_notes[kMaxNotes] = {};
std::uint32_t g_note_count = 0;

// Called through pointers that the compiler cannot see through, so that the note puts values of
// its own into the registers that arguments travel in, as any note may: a thunk that does not
// keep them shows in the arguments that the function gets.
double WINAPI SumOf(double a, double b, double c, double d) {
    return a + b + c + d;
}
int __fastcall SumOf(int a, int b) {
    return a + b;
}
double(WINAPI* volatile g_sum_of_doubles)(double, double, double, double) = SumOf;
int(__fastcall* volatile g_sum_of_ints)(int, int) = SumOf;
volatile double g_scratch = 0;

void WINAPI Note(std::uint32_t number) {
    if (g_note_count < kMaxNotes) {
        g_notes[g_note_count] = number;
    }
    ++g_note_count;
    g_scratch = g_sum_of_doubles(-1.0, -2.0, -3.0, -4.0) + g_sum_of_ints(-5, -6);
}

// How many notes had come when the function itself began.
std::uint32_t g_notes_at_entry = 0;

// Integer and floating-point arguments mixed, more than the registers take: on x64 the first
// four go in rcx, xmm1, r8 and xmm3, the rest on the stack; on x86 all on the stack.
double WINAPI Mix(int a, double b, std::int64_t c, float d, int e, double f, short g, double h) {
    g_notes_at_entry = g_note_count;
    return a + b * 3 + static_cast<double>(c) * 5 + d * 7 + e * 11 + f * 13 + g * 17 + h * 19;
}

// On x86 its first two arguments come in ecx and edx.
int __fastcall Fast(int a, int b, int c) {
    g_notes_at_entry = g_note_count;
    return a * 100 + b * 10 + c;
}

DWORD WINAPI LastError() {
    return GetLastError();
}

template <typename Function> Function Through(ULONG_PTR thunk) {
    return reinterpret_cast<Function>(thunk);
}

template <typename Function> ULONG_PTR Address(Function function) {
    return reinterpret_cast<ULONG_PTR>(function);
}

class NotingThunksTest : public ::testing::Test {
  protected:
    void SetUp() override { g_note_count = 0; }

    support::NotingThunks thunks_{Note, 4};
};

TEST_F(NotingThunksTest, TheFunctionGetsEveryArgumentAfterTheNote) {
    const ULONG_PTR mix = thunks_.Add(7, Address(&Mix));
    ASSERT_NE(mix, 0u);
    const double direct = Mix(1, 2.5, -3, 4.25f, 5, 6.125, 7, -8.5);
    g_note_count = 0;
    const double thunked = Through<decltype(&Mix)>(mix)(1, 2.5, -3, 4.25f, 5, 6.125, 7, -8.5);
    EXPECT_EQ(thunked, direct);
    EXPECT_EQ(g_note_count, 1u);
    EXPECT_EQ(g_notes[0], 7u);
    EXPECT_EQ(g_notes_at_entry, 1u) << "the note comes before the function";

    const ULONG_PTR fast = thunks_.Add(8, Address(&Fast));
    ASSERT_NE(fast, 0u);
    EXPECT_EQ(Through<decltype(&Fast)>(fast)(1, 2, 3), 123);
    EXPECT_EQ(g_note_count, 2u);
    EXPECT_EQ(g_notes[1], 8u);
}

TEST_F(NotingThunksTest, TheLastErrorCodeAndEachThunksNumberStay) {
    const ULONG_PTR first = thunks_.Add(1, Address(&LastError));
    const ULONG_PTR second = thunks_.Add(2, Address(&LastError));
    ASSERT_NE(first, 0u);
    ASSERT_NE(second, 0u);
    for (const DWORD code : {DWORD{0}, DWORD{0x1234}, DWORD{ERROR_FILE_NOT_FOUND}}) {
        SetLastError(code);
        EXPECT_EQ(Through<decltype(&LastError)>(second)(), code);
        SetLastError(code);
        EXPECT_EQ(Through<decltype(&LastError)>(first)(), code);
    }
    ASSERT_EQ(g_note_count, 6u);
    EXPECT_EQ((std::vector<std::uint32_t>(g_notes, g_notes + 6)),
              (std::vector<std::uint32_t>{2, 1, 2, 1, 2, 1}));
}

TEST_F(NotingThunksTest, NoThunkBeyondItsRoom) {
    for (std::uint32_t number = 0; number < 4; ++number) {
        EXPECT_NE(thunks_.Add(number, Address(&LastError)), 0u);
    }
    EXPECT_EQ(thunks_.Add(4, Address(&LastError)), 0u);
}

} // namespace
