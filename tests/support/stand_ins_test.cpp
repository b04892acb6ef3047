// The one way to stand in for imports, on this test program's own: each stand-in in its slot
// while the table lives, its real slot holding what the import slot held; every slot as it was
// once the table goes, the last entry put back first; the names that the program does not
// import, reported; the calls of other threads than the logged one passed straight to the real
// function and not logged; the last-error code that the real call left kept across the
// stand-in's own work; and the program watched whole, its other functions noted, its data left
// alone.
#include "stand_ins.h"

#include "fixtures.h"
#include "handles.h"
#include "noting_thunks.h"
#include "pe_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// imported_call.cpp
DWORD TickCountThroughTheImport();
DWORD AttributesThroughTheImport(const wchar_t* path, DWORD* error);

namespace {

// What the stand-ins logged.
std::vector<std::string> g_log;

void Write(const char* line) {
    const support::LastErrorKept kept;
    g_log.push_back(line);
}

// The real slots.
decltype(&GetTickCount) g_tick_count = nullptr;
decltype(&GetTickCount) g_missing = nullptr;
decltype(&GetFileAttributesW) g_attributes = nullptr;

// What the tick count's stand-in answers.
constexpr DWORD kStandInTicks = 4242;

DWORD WINAPI TickCountStandIn() {
    Write("GetTickCount");
    return kStandInTicks;
}

// A stand-in that calls on, after the real function, as a recorder does.
DWORD WINAPI TickCountLoggedAfter() {
    const DWORD ticks = g_tick_count();
    Write("GetTickCount, logged after");
    return ticks;
}

// Its own work changes the last-error code, as a log's allocations and system calls may.
DWORD WINAPI AttributesStandIn(LPCWSTR path) {
    const DWORD attributes = g_attributes(path);
    const support::LastErrorKept kept;
    SetLastError(ERROR_ACCESS_DENIED);
    g_log.push_back("GetFileAttributesW");
    return attributes;
}

void WINAPI NoteThunkCall(std::uint32_t) {
    Write("noted");
}

// The numbers of the calls noted while g_noting is set, in fixed storage: the note runs in the
// middle of any of this program's calls and calls nothing itself.
constexpr std::size_t kMaxNoted = 8;
std::uint32_t g_noted[kMaxNoted] = {};
std::size_t g_noted_count = 0;
bool g_noting = false;

void WINAPI NoteAnyCall(std::uint32_t number) {
    if (g_noting) {
        if (g_noted_count < kMaxNoted) {
            g_noted[g_noted_count] = number;
        }
        ++g_noted_count;
    }
}

HMODULE Program() {
    return GetModuleHandleW(nullptr);
}

// What this program's import slot at `slot` holds.
ULONG_PTR SlotValue(DWORD slot) {
    return *reinterpret_cast<const ULONG_PTR*>(reinterpret_cast<const BYTE*>(Program()) + slot);
}

template <typename Function> ULONG_PTR Address(Function function) {
    return reinterpret_cast<ULONG_PTR>(function);
}

// Puts the slot back itself when it goes, so that a slot that a table left wrong does not
// outlast the test that found it.
class SlotKept {
  public:
    explicit SlotKept(DWORD slot) : patch_(Program(), slot, SlotValue(slot)) {}
    ULONG_PTR Original() const { return patch_.Original(); }

  private:
    support::ImportPatch patch_;
};

class StandInsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(tick_slot_, 0u);
        ASSERT_NE(attributes_slot_, 0u);
        g_log.clear();
    }

    // The folder goes after the slots are put back.
    const fixtures::TempFolder folder_;
    const DWORD tick_slot_ = support::FindImportSlot(Program(), "GetTickCount");
    const DWORD attributes_slot_ = support::FindImportSlot(Program(), "GetFileAttributesW");
    const SlotKept tick_kept_{tick_slot_};
    const SlotKept attributes_kept_{attributes_slot_};
};

TEST_F(StandInsTest, EachStandsInWhileTheTableLivesAndItsSlotHoldsTheOriginalAgainAfter) {
    const std::wstring missing = folder_.Path() + L"\\missing.bmp";
    g_tick_count = nullptr;
    g_attributes = nullptr;
    {
        const support::StandIns table(Program(),
                                      {{"GetTickCount", &TickCountStandIn, g_tick_count},
                                       {"GetFileAttributesW", &AttributesStandIn, g_attributes}});
        EXPECT_EQ(table.Unpatched(), std::vector<std::string>{});
        EXPECT_NE(SlotValue(tick_slot_), tick_kept_.Original());
        EXPECT_EQ(Address(g_tick_count), tick_kept_.Original());
        EXPECT_EQ(Address(g_attributes), attributes_kept_.Original());
        EXPECT_EQ(TickCountThroughTheImport(), kStandInTicks);
        DWORD error = 0;
        EXPECT_EQ(AttributesThroughTheImport(missing.c_str(), &error), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(g_log, (std::vector<std::string>{"GetTickCount", "GetFileAttributesW"}));
    }
    EXPECT_EQ(SlotValue(tick_slot_), tick_kept_.Original()) << "not put back";
    EXPECT_EQ(SlotValue(attributes_slot_), attributes_kept_.Original()) << "not put back";
    g_log.clear();
    EXPECT_NE(TickCountThroughTheImport(), kStandInTicks);
    EXPECT_EQ(g_log, std::vector<std::string>{});
}

// One entry given at its slot, one found by its name: the later entry finds the way to the earlier
// one's stand-in in the slot and calls that as its real function; put back first, it leaves the
// earlier one's original there.
TEST_F(StandInsTest, TwoEntriesAtOneSlotCallOnInTurnAndArePutBackLastFirst) {
    support::NotingThunks thunks(NoteThunkCall, 1);
    const ULONG_PTR thunk = thunks.Add(0, tick_kept_.Original());
    ASSERT_NE(thunk, 0u);
    g_tick_count = nullptr;
    ULONG_PTR earlier = 0;
    {
        const support::StandIns table(Program(),
                                      {{"GetTickCount", tick_slot_, thunk},
                                       {"GetTickCount", &TickCountLoggedAfter, g_tick_count}});
        EXPECT_EQ(table.Unpatched(), std::vector<std::string>{});
        earlier = Address(g_tick_count);
        EXPECT_NE(earlier, tick_kept_.Original());
        EXPECT_NE(TickCountThroughTheImport(), 0u);
        EXPECT_EQ(g_log, (std::vector<std::string>{"noted", "GetTickCount, logged after"}));
    }
    EXPECT_EQ(SlotValue(tick_slot_), tick_kept_.Original())
        << (SlotValue(tick_slot_) == earlier ? "the slot leads to the earlier entry's stand-in"
                                             : "the slot holds another address");
}

TEST_F(StandInsTest, AFunctionThatTheProgramDoesNotImportIsReportedAndTheRestStandIn) {
    g_missing = nullptr;
    const support::StandIns table(Program(),
                                  {{"NoSuchFunctionAnywhere", &TickCountStandIn, g_missing},
                                   {"GetTickCount", &TickCountStandIn, g_tick_count}});
    EXPECT_EQ(table.Unpatched(), std::vector<std::string>{"NoSuchFunctionAnywhere"});
    EXPECT_EQ(g_missing, nullptr) << "a real slot of no import";
    EXPECT_EQ(TickCountThroughTheImport(), kStandInTicks);
}

// A thread, made before the table so that the table can name it, that calls through the import
// once it is let go.
class CallingThread {
  public:
    CallingThread() : thread_(CreateThread(nullptr, 0, Run, this, CREATE_SUSPENDED, &id_)) {}
    ~CallingThread() { Call(); }
    CallingThread(const CallingThread&) = delete;
    CallingThread& operator=(const CallingThread&) = delete;

    bool IsValid() const { return thread_.IsValid(); }
    DWORD Id() const { return id_; }
    // Lets it make its call, waits for its end and returns what the call answered.
    DWORD Call() {
        if (thread_.IsValid()) {
            ResumeThread(thread_.Get());
            WaitForSingleObject(thread_.Get(), INFINITE);
            thread_.Reset();
        }
        return ticks_;
    }

  private:
    static DWORD WINAPI Run(void* self) {
        static_cast<CallingThread*>(self)->ticks_ = TickCountThroughTheImport();
        return 0;
    }

    DWORD id_ = 0;
    DWORD ticks_ = 0;
    support::KernelHandle thread_;
};

TEST_F(StandInsTest, OnlyTheLoggedThreadsCallsAreLoggedTheOthersGoStraightToTheRealFunction) {
    for (const bool this_thread_logged : {true, false}) {
        SCOPED_TRACE(this_thread_logged ? "this thread logged" : "the other thread logged");
        g_log.clear();
        CallingThread other;
        ASSERT_TRUE(other.IsValid());
        const support::StandIns table(Program(),
                                      {{"GetTickCount", &TickCountStandIn, g_tick_count}},
                                      this_thread_logged ? GetCurrentThreadId() : other.Id());
        const DWORD here = TickCountThroughTheImport();
        const std::vector<std::string> logged_here = std::exchange(g_log, {});
        const DWORD there = other.Call();
        const std::vector<std::string> logged_there = g_log;

        const DWORD& logged = this_thread_logged ? here : there;
        const DWORD& passed_on = this_thread_logged ? there : here;
        EXPECT_EQ(logged, kStandInTicks);
        EXPECT_NE(passed_on, kStandInTicks) << "the stand-in answered another thread's call";
        EXPECT_EQ(this_thread_logged ? logged_here : logged_there,
                  std::vector<std::string>{"GetTickCount"});
        EXPECT_EQ(this_thread_logged ? logged_there : logged_here, std::vector<std::string>{})
            << "another thread's call was logged";
    }
}

TEST_F(StandInsTest, TheLastErrorCodeThatTheRealCallLeftIsKeptAcrossTheLogging) {
    const std::wstring missing = folder_.Path() + L"\\missing.bmp";
    const support::StandIns table(Program(),
                                  {{"GetFileAttributesW", &AttributesStandIn, g_attributes}});
    ASSERT_EQ(table.Unpatched(), std::vector<std::string>{});
    SetLastError(0);
    DWORD error = 0;
    EXPECT_EQ(AttributesThroughTheImport(missing.c_str(), &error), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(g_log, std::vector<std::string>{"GetFileAttributesW"});
    EXPECT_EQ(error, DWORD{ERROR_FILE_NOT_FOUND}) << "the stand-in's own work showed through";
}

// Watched whole, the program's every function that no entry names goes through a thunk that
// notes its number in Imports(); its data keeps its slots, and there is a thunk for as many
// functions as there is room.
TEST_F(StandInsTest, WatchedWholeEveryOtherFunctionIsNotedAsFarAsThereIsRoomAndDataIsLeftAlone) {
    std::vector<ULONG_PTR> before;
    for (const pe::ImportedDll& dll : pe::ReadModule(Program()).imports) {
        for (const pe::ImportedFunction& function : dll.functions) {
            before.push_back(SlotValue(function.slot));
        }
    }
    for (const std::size_t room : {std::size_t{1000}, std::size_t{1}}) {
        SCOPED_TRACE("room for " + std::to_string(room) + " thunks");
        support::NotingThunks thunks(NoteAnyCall, room);
        std::vector<support::StandIns::Import> imports;
        std::vector<ULONG_PTR> during;
        {
            const support::StandIns table(
                Program(), {{"GetFileAttributesW", &AttributesStandIn, g_attributes}},
                GetCurrentThreadId(), &thunks);
            g_noted_count = 0;
            g_noting = true;
            TickCountThroughTheImport();
            g_noting = false;
            imports = table.Imports();
            for (const support::StandIns::Import& import : imports) {
                during.push_back(SlotValue(import.slot));
            }
        }
        ASSERT_EQ(imports.size(), before.size());
        std::size_t noted = 0;
        std::size_t none = 0;
        std::uint32_t tick_count = 0;
        bool canary = false;
        for (std::size_t i = 0; i < imports.size(); ++i) {
            const support::StandIns::Import& import = imports[i];
            SCOPED_TRACE(import.dll + " " + import.function);
            using Standing = support::StandIns::Standing;
            EXPECT_EQ(during[i] != before[i],
                      import.standing == Standing::kEntry || import.standing == Standing::kNoted)
                << "stood in for, or left alone";
            EXPECT_EQ(SlotValue(import.slot), before[i]) << "put back";
            EXPECT_EQ(import.standing == Standing::kEntry, import.function == "GetFileAttributesW");
            noted += import.standing == Standing::kNoted ? 1 : 0;
            none += import.standing == Standing::kNone ? 1 : 0;
            tick_count = import.function == "GetTickCount" ? std::uint32_t(i) : tick_count;
            canary = canary ||
                     (import.function == "__stack_chk_guard" && import.standing == Standing::kData);
        }
        EXPECT_TRUE(canary) << "the stack protector's canary is imported as data";
        if (room == 1) {
            EXPECT_EQ(noted, 1u);
            EXPECT_GT(none, 0u);
        } else {
            EXPECT_EQ(none, 0u) << "a function left without its thunk";
            ASSERT_EQ(g_noted_count, 1u);
            EXPECT_EQ(g_noted[0], tick_count);
        }
    }
}

} // namespace
