// The entry point's platform calls, read from the log that the stand-in library keeps inside the
// program's process: which imports the program has and that each has a stand-in; the start
// counter's increment before the first call; each way the start-up ends, its failures made by
// the stand-ins, with the box, the exit value and, where the window goes on without a control,
// its layout; the show mode handed on; the message loop and the exit value it returns.
#include "program_log.h"
#include "scripted_program.h"

#include "app_driver.h"
#include "window_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

using scripted::PlatformCall;
using scripted::PlatformCalls;
using scripted::ScriptedProgram;

constexpr DWORD kRefusedExitCode = 0xFFFFFFFF; // the entry point returns -1
constexpr wchar_t kCreationErrorCaption[] = L"作成エラー";

// The message record as the loop's calls saw it.
struct Message {
    std::uint64_t window;
    std::uint64_t message;
    std::uint64_t wparam;
    std::uint64_t lparam;
    bool operator==(const Message& other) const {
        return window == other.window && message == other.message && wparam == other.wparam &&
               lparam == other.lparam;
    }
};

Message MessageOf(const PlatformCall& call) {
    return {call.arguments[4], call.arguments[5], call.arguments[6], call.arguments[7]};
}

void PrintTo(const Message& message, std::ostream* out) {
    *out << std::hex << "{window 0x" << message.window << ", message 0x" << message.message
         << ", wParam 0x" << message.wparam << ", lParam 0x" << message.lparam << "}" << std::dec;
}

// The loop in the entry point's calls from `first` on: GetMessageW with no window filter over
// all messages, each message that it fetched handed to TranslateMessage and then to
// DispatchMessageW as it was fetched, until GetMessageW answers 0 with WM_QUIT, which is the
// entry point's last call. Returns the messages dispatched and the quit message.
std::vector<Message> ExpectMessageLoop(const PlatformCalls& calls, std::size_t first,
                                       std::optional<Message>* quit) {
    std::vector<Message> dispatched;
    std::size_t i = first;
    while (i < calls.size()) {
        SCOPED_TRACE(testing::Message() << "the entry point's call " << i + 1);
        const PlatformCall& fetch = calls[i];
        EXPECT_EQ(fetch.function, "GetMessageW") << testing::PrintToString(fetch);
        EXPECT_EQ(
            std::vector<std::uint64_t>(fetch.arguments.begin() + 1, fetch.arguments.begin() + 4),
            (std::vector<std::uint64_t>{0, 0, 0}))
            << "no window filter, messages 0 to 0";
        if (fetch.result == 0) {
            *quit = MessageOf(fetch);
            EXPECT_EQ(i + 1, calls.size()) << "the entry point went on after WM_QUIT";
            return dispatched;
        }
        if (i + 2 >= calls.size()) {
            ADD_FAILURE() << "a fetched message is not passed on";
            return dispatched;
        }
        for (const PlatformCall* handing : {&calls[i + 1], &calls[i + 2]}) {
            EXPECT_EQ(handing->arguments[0], fetch.arguments[0]) << "the same message record";
            EXPECT_EQ(MessageOf(*handing), MessageOf(fetch)) << "the message as it was fetched";
        }
        EXPECT_EQ(calls[i + 1].function, "TranslateMessage");
        EXPECT_EQ(calls[i + 2].function, "DispatchMessageW");
        dispatched.push_back(MessageOf(fetch));
        i += 3;
    }
    ADD_FAILURE() << "the loop never fetched WM_QUIT";
    return dispatched;
}

// The entry point's calls by name, the class record's three loads in a fixed order: the record
// may be filled in any order, only before its registration.
std::vector<std::string> WithLoadsSorted(std::vector<std::string> names) {
    const auto is_load = [](const std::string& name) {
        return name == "LoadIconW" || name == "LoadCursorW";
    };
    const auto loads_end = std::find_if_not(names.begin(), names.end(), is_load);
    std::sort(names.begin(), loads_end);
    return names;
}

const std::vector<std::string> kClassLoads = {"LoadCursorW", "LoadIconW", "LoadIconW"};

std::vector<std::string> Then(std::vector<std::string> names,
                              const std::vector<std::string>& more) {
    names.insert(names.end(), more.begin(), more.end());
    return names;
}

// A message box as the program asks for one; its type is MB_OK, an OK button and no icon.
struct Box {
    bool owned_by_main_window;
    std::wstring text;
    std::wstring caption;
};

struct StartUpEnding {
    const char* name;
    // What the stand-ins make fail (script_block.h), and the class of a window not created.
    std::uint32_t failures;
    const wchar_t* failing_window_class;
    bool another_copy_runs;
    // The entry point's own calls up to its message loop, or all of them where it has none.
    std::vector<std::string> entry_point_calls;
    bool loop_runs;
    // The calls of the main window's procedure for WM_CREATE, where the window is created.
    std::vector<std::string> creation_calls;
    std::optional<Box> box;
    DWORD exit_code;
};

std::vector<StartUpEnding> StartUpEndings() {
    const std::vector<std::string> shown =
        Then(kClassLoads, {"RegisterClassExW", "CreateWindowExW", "ShowWindow", "UpdateWindow"});
    const std::vector<std::string> created = {scripted::WindowLongFunction(), "InitCommonControls",
                                              "CreateStatusWindowW", "GetClientRect",
                                              "CreateWindowExW"};
    return {
        {"FirstCopy", 0, L"", false, shown, true, created, std::nullopt, 0},
        {"AnotherCopyRuns",
         0,
         L"",
         true,
         {"MessageBoxW"},
         false,
         {},
         Box{false, L"重複して起動されています。", L""},
         kRefusedExitCode},
        {"ClassNotRegistered",
         scripted::kClassRegistrationFails,
         L"",
         false,
         Then(kClassLoads, {"RegisterClassExW", "MessageBoxW"}),
         false,
         {},
         Box{false, L"登録できません。", L""},
         0},
        {"NoMainWindow",
         0,
         L"MainWndClass",
         false,
         Then(kClassLoads, {"RegisterClassExW", "CreateWindowExW", "MessageBoxW"}),
         false,
         {},
         Box{false, L"メインウィンドウを作ることができません", kCreationErrorCaption},
         0},
        {"NoStatusBar",
         scripted::kStatusBarFails,
         L"",
         false,
         shown,
         true,
         {scripted::WindowLongFunction(), "InitCommonControls", "CreateStatusWindowW",
          "MessageBoxW", "CreateWindowExW"},
         Box{true, L"ステータスバーを作ることができません", kCreationErrorCaption},
         0},
        {"NoReportArea", 0, L"edit", false, shown, true, Then(created, {"MessageBoxW"}),
         Box{false, L"編集ウィンドウを作ることができません", kCreationErrorCaption}, 0},
    };
}

// Each way the start-up can end, run to its end, the boxes answered at once by the stand-in:
// the entry point's calls and the window procedure's for WM_CREATE and WM_DESTROY in order, no
// other import called while the entry point runs, the box, what follows it, the exit value. The
// language runtime's calls around the entry point are whatever they are, but the same in every
// case: one that differs belongs to the entry point.
TEST(StartUp, EachWayItEndsCallByCall) {
    std::optional<std::vector<std::string>> runtime_end;
    for (const StartUpEnding& ending : StartUpEndings()) {
        SCOPED_TRACE(ending.name);
        ScriptedProgram first_copy;
        if (ending.another_copy_runs) {
            ASSERT_TRUE(first_copy.Start());
        }
        ScriptedProgram program;
        program.ScriptPlatform(ending.failures | scripted::kBoxesAnsweredUnseen,
                               ending.failing_window_class);
        if (ending.loop_runs) {
            ASSERT_TRUE(program.Start());
            // The window goes on with what it has, laid out around a missing control.
            std::string seen;
            EXPECT_TRUE(e2e::WaitFor([&] {
                return e2e::ChildrenLaidOut(program.MainWindow(), &seen);
            })) << seen;
            EXPECT_EQ(program.StatusBar() != nullptr,
                      (ending.failures & scripted::kStatusBarFails) == 0);
            EXPECT_EQ(program.ReportArea() != nullptr,
                      std::wstring(ending.failing_window_class) != L"edit");
            e2e::RequestClose(program.MainWindow());
        } else {
            ASSERT_TRUE(program.Launch());
        }
        EXPECT_EQ(program.Program().WaitForExit(), ending.exit_code);
        ASSERT_TRUE(program.RecorderInPlace());

        const PlatformCalls log = program.PlatformCalls();
        const std::size_t run = scripted::RunStart(log);
        ASSERT_LT(run, log.size()) << "the start counter never changed";
        const std::uint32_t counted = log.front().start_count + 1;
        EXPECT_EQ(counted, ending.another_copy_runs ? 2u : 1u);
        for (std::size_t i = run; i < log.size(); ++i) {
            EXPECT_EQ(log[i].start_count, counted)
                << "one increment, before any call: " << testing::PrintToString(log[i]);
        }
        const PlatformCalls before(log.begin(), log.begin() + std::ptrdiff_t(run));
        EXPECT_EQ(scripted::CallsAmong(before, 0, scripted::FunctionsOfTheRun()),
                  std::vector<std::string>{})
            << "the program's own calls come after the increment";
        const std::vector<std::string> end = scripted::EndOfTheRuntime(log);
        const PlatformCalls during = scripted::WithoutTheRuntimesEnd(log);
        EXPECT_EQ(scripted::CallsOutside(during, run, scripted::FunctionsOfTheRun()),
                  std::vector<std::string>{});
        if (!runtime_end) {
            runtime_end = end;
        }
        EXPECT_EQ(end, *runtime_end) << "the calls after the entry point's last one";

        const PlatformCalls calls = scripted::EntryPointCalls(during, run);
        const std::vector<std::string> names = WithLoadsSorted(scripted::Names(calls));
        const std::size_t steps = ending.entry_point_calls.size();
        ASSERT_GE(names.size(), steps);
        EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + std::ptrdiff_t(steps)),
                  ending.entry_point_calls);
        if (ending.loop_runs) {
            std::optional<Message> quit;
            ExpectMessageLoop(calls, steps, &quit);
            ASSERT_TRUE(quit);
            EXPECT_EQ(quit->message, std::uint64_t{WM_QUIT});
            EXPECT_EQ(quit->wparam, 0u);
        } else {
            EXPECT_EQ(names.size(), steps) << "the entry point went on";
        }

        const std::vector<std::size_t> creations = scripted::SentMessages(log, WM_CREATE);
        ASSERT_EQ(creations.size(), ending.creation_calls.empty() ? 0u : 1u);
        std::uint64_t main_window = 0;
        if (!creations.empty()) {
            main_window = log[creations[0]].arguments[0];
            EXPECT_EQ(scripted::Names(scripted::CallsFor(log, creations[0])),
                      ending.creation_calls);
        }
        const std::vector<std::size_t> destructions = scripted::SentMessages(log, WM_DESTROY);
        ASSERT_EQ(destructions.size(), ending.loop_runs ? 1u : 0u);
        if (!destructions.empty()) {
            const PlatformCalls quitting = scripted::CallsFor(log, destructions[0]);
            ASSERT_EQ(scripted::Names(quitting), std::vector<std::string>{"PostQuitMessage"});
            EXPECT_EQ(quitting[0].arguments[0], 0u) << "the exit code 0";
        }

        PlatformCalls boxes;
        std::copy_if(during.begin(), during.end(), std::back_inserter(boxes),
                     [](const PlatformCall& call) { return call.IsCallOf("MessageBoxW"); });
        ASSERT_EQ(boxes.size(), ending.box ? 1u : 0u);
        if (ending.box) {
            const PlatformCall& box = boxes[0];
            EXPECT_EQ(box.arguments[0], ending.box->owned_by_main_window ? main_window : 0u)
                << "the owner";
            EXPECT_NE(box.arguments[1], 0u);
            EXPECT_EQ(box.texts[0], ending.box->text);
            EXPECT_NE(box.arguments[2], 0u) << "a caption, an empty one included";
            EXPECT_EQ(box.texts[1], ending.box->caption);
            EXPECT_EQ(box.arguments[3], std::uint64_t{MB_OK});
        }
    }
}

// The show mode that the entry point receives, which the language runtime takes from the
// start-up information (SW_SHOWDEFAULT where it gives none), goes to the main window's
// ShowWindow unchanged, right after its creation; UpdateWindow follows.
TEST(StartUp, TheMainWindowIsShownInTheModeTheProgramWasStartedWith) {
    struct Mode {
        const char* name;
        std::optional<WORD> started_with;
        int shown;
    };
    const std::vector<Mode> modes = {
        {"NoneGiven", std::nullopt, SW_SHOWDEFAULT},
        {"NotActivated", WORD{SW_SHOWNOACTIVATE}, SW_SHOWNOACTIVATE},
        {"MinimizedNotActivated", WORD{SW_SHOWMINNOACTIVE}, SW_SHOWMINNOACTIVE},
        {"Maximized", WORD{SW_SHOWMAXIMIZED}, SW_SHOWMAXIMIZED},
    };
    for (const Mode& mode : modes) {
        SCOPED_TRACE(mode.name);
        ScriptedProgram program;
        ASSERT_TRUE(program.Start(mode.started_with));
        e2e::RequestClose(program.MainWindow());
        EXPECT_EQ(program.Program().WaitForExit(), 0u);

        const PlatformCalls log = program.PlatformCalls();
        const PlatformCalls calls = scripted::EntryPointCalls(log, scripted::RunStart(log));
        const auto created = std::find_if(calls.begin(), calls.end(), [](const PlatformCall& call) {
            return call.IsCallOf("CreateWindowExW");
        });
        ASSERT_GE(std::distance(created, calls.end()), 3);
        const std::uint64_t main_window = created->result;
        ASSERT_NE(main_window, 0u);
        EXPECT_EQ(main_window, scripted::LogValue(program.MainWindow()));
        const PlatformCall& show = created[1];
        EXPECT_EQ(show.function, "ShowWindow");
        EXPECT_EQ(show.arguments[0], main_window);
        EXPECT_EQ(show.arguments[1], scripted::LogValue(mode.shown));
        const PlatformCall& update = created[2];
        EXPECT_EQ(update.function, "UpdateWindow");
        EXPECT_EQ(update.arguments[0], main_window);
    }
}

// Posted messages come back out of the loop as they were posted, in order, through
// TranslateMessage and DispatchMessageW; a WM_QUIT with a code other than the window's 0 ends
// the loop, and that code is the exit value.
TEST(MessageLoop, PassesEachMessageOnAndReturnsTheQuitMessagesCode) {
    ScriptedProgram program;
    ASSERT_TRUE(program.Start());
    HWND main_window = program.MainWindow();
    const std::uint64_t window = scripted::LogValue(main_window);
    // Messages that the window's procedure leaves to DefWindowProcW, each of them different.
    const std::vector<Message> posted = {
        {window, WM_APP, 0x11, 0x22}, {window, WM_APP + 7, 0x33, 0x44}, {window, WM_NULL, 5, 6}};
    for (const Message& message : posted) {
        PostMessageW(main_window, UINT(message.message), WPARAM(message.wparam),
                     LPARAM(message.lparam));
    }
    constexpr WPARAM kQuitCode = 7;
    PostThreadMessageW(GetWindowThreadProcessId(main_window, nullptr), WM_QUIT, kQuitCode, 0);
    EXPECT_EQ(program.Program().WaitForExit(), DWORD{kQuitCode});

    const PlatformCalls log = scripted::WithoutTheRuntimesEnd(program.PlatformCalls());
    const PlatformCalls calls = scripted::EntryPointCalls(log, scripted::RunStart(log));
    const auto updated = std::find_if(calls.begin(), calls.end(), [](const PlatformCall& call) {
        return call.IsCallOf("UpdateWindow");
    });
    ASSERT_NE(updated, calls.end());
    const std::size_t loop = std::size_t(updated - calls.begin()) + 1;
    std::optional<Message> quit;
    const std::vector<Message> dispatched = ExpectMessageLoop(calls, loop, &quit);
    // Messages that the system makes, such as WM_PAINT, may come between.
    std::vector<Message> ours;
    std::copy_if(dispatched.begin(), dispatched.end(), std::back_inserter(ours),
                 [&](const Message& message) {
                     return std::find(posted.begin(), posted.end(), message) != posted.end();
                 });
    EXPECT_EQ(ours, posted);
    ASSERT_TRUE(quit);
    EXPECT_EQ(quit->message, std::uint64_t{WM_QUIT});
    EXPECT_EQ(quit->wparam, std::uint64_t{kQuitCode});
}

// Every function that the program imports has a stand-in, so that no call of it goes unseen;
// those that the entry point and the main window call record their arguments, the library's
// exports are noted (the stand-in library records their arguments itself).
TEST(ProgramImports, EachHasAStandInAndThoseOfTheWindowRecordTheirArguments) {
    ScriptedProgram program;
    ASSERT_TRUE(program.Start());
    ASSERT_TRUE(program.RecorderInPlace()) << "the stand-in library put no stand-ins in place";
    std::set<std::string> recorded;
    for (const scripted::ProgramImport& import : program.Imports()) {
        SCOPED_TRACE(import.dll + " " + import.function);
        EXPECT_NE(import.handling, scripted::kNotReached);
        if (import.handling == scripted::kRecorded) {
            recorded.insert(import.function);
        }
        if (lstrcmpiA(import.dll.c_str(), "SubKelmira.dll") == 0) {
            EXPECT_EQ(import.handling, scripted::kNoted);
        }
        // Data: the C runtime's variables, and the stack protector's canary.
        if (import.handling == scripted::kData) {
            const bool runtime_variable = lstrcmpiA(import.dll.c_str(), "msvcrt.dll") == 0;
            const bool canary = lstrcmpiA(import.dll.c_str(), "libssp-0.dll") == 0 &&
                                import.function == "__stack_chk_guard";
            EXPECT_TRUE(runtime_variable || canary)
                << "only the C runtime's variables and the canary are imported as data";
        }
    }
    EXPECT_EQ(recorded, scripted::WindowPlatformFunctions());
}

} // namespace
