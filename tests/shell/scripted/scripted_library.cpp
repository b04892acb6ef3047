// A stand-in for SubKelmira.dll, for tests of the program: the same four exports, each of which
// answers as the test scripted it in the shared block (script_block.h) and records the call, with
// its arguments, there. It also records what only the program's own process can read: the main
// window class as registered, every dialog that the program's thread creates, and every call
// that the program makes of its imports (platform_recorder.h).
#include "platform_recorder.h"
#include "script_block.h"

#include "SubKelmira.h"
#include "handles.h"

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

namespace scripted {
namespace {

constexpr wchar_t kMainWindowClass[] = L"MainWndClass";
// The program's icons (shell/resource.h).
constexpr WORD kMainIconId = 101;
constexpr WORD kSmallIconId = 102;

// The test's block, open from the program's loading to its end.
struct Connection {
    support::KernelHandle mapping;
    support::MappedView view;
};
Connection g_connection;

// The test's block, or nullptr when the program runs without one (or with one of another size).
Block* g_block = nullptr;

// Opens the block that the environment names. From DllMain: kernel objects only, which ask
// nothing of the loader.
Block* OpenBlock() {
    wchar_t name[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableW(kBlockNameVariable, name, DWORD(std::size(name)));
    if (length == 0 || length >= std::size(name)) {
        return nullptr;
    }
    g_connection.mapping =
        support::KernelHandle(OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name));
    if (!g_connection.mapping.IsValid()) {
        return nullptr;
    }
    g_connection.view = support::MappedView(
        MapViewOfFile(g_connection.mapping.Get(), FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0));
    auto* block = static_cast<Block*>(g_connection.view.Get());
    return block != nullptr && block->size == sizeof(Block) ? block : nullptr;
}

// The answer to the next call of `function`: its next scripted one, else its last one.
const Answer& NextAnswer(Block& block, Function function) {
    static std::uint32_t calls_of[kFunctionCount] = {};
    static const Answer unscripted = {};
    const AnswerList& list = block.answers[function - 1];
    const std::uint32_t call = calls_of[function - 1]++;
    if (list.count == 0 || list.count > kMaxAnswers) {
        return unscripted;
    }
    return list.answers[call < list.count ? call : list.count - 1];
}

// Takes a call into the record, once its fields are filled by `fill`.
template <typename Fill> void Record(Block& block, Function function, int result, Fill fill) {
    const std::uint32_t index = block.call_count.load();
    if (index < kMaxCalls) {
        Call& call = block.calls[index];
        call = Call{};
        call.function = function;
        call.result = result;
        fill(call);
    }
    block.call_count.store(index + 1);
}

std::uint32_t ImageSize(HMODULE module) {
    const auto* base = reinterpret_cast<const BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    return headers->OptionalHeader.SizeOfImage;
}

void RecordWindowClass(Block& block, HWND owner) {
    HMODULE program = GetModuleHandleW(nullptr);
    WNDCLASSEXW found = {};
    found.cbSize = sizeof(found);
    WindowClassRecord& record = block.window_class;
    record.found = GetClassInfoExW(program, kMainWindowClass, &found) ? 1 : 0;
    record.style = found.style;
    record.class_extra = found.cbClsExtra;
    record.window_extra = found.cbWndExtra;
    record.procedure = reinterpret_cast<std::uintptr_t>(found.lpfnWndProc);
    record.icon = LogValue(found.hIcon);
    record.small_icon = LogValue(found.hIconSm);
    record.cursor = LogValue(found.hCursor);
    record.background = LogValue(found.hbrBackground);
    record.menu_name = LogValue(found.lpszMenuName);
    record.program_module = LogValue(program);
    record.program_image_size = ImageSize(program);
    record.program_main_icon = LogValue(LoadIconW(program, MAKEINTRESOURCEW(kMainIconId)));
    record.program_small_icon = LogValue(LoadIconW(program, MAKEINTRESOURCEW(kSmallIconId)));
    record.arrow_cursor = LogValue(LoadCursorW(nullptr, IDC_ARROW));
    record.owner_procedure = static_cast<std::uint64_t>(
        static_cast<std::uintptr_t>(GetWindowLongPtrW(owner, GWLP_WNDPROC)));
}

// What a modal dialog's own loop does to its owner's messages, until the owner is destroyed. A
// WM_QUIT that it takes is posted again, for the loop that called it.
LoopEnd RunOwnLoop(HWND owner) {
    MSG message = {};
    while (IsWindow(owner)) {
        // Without a window filter GetMessageW cannot fail; 0 is WM_QUIT.
        if (GetMessageW(&message, nullptr, 0, 0) == 0) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return kQuitTaken;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return kOwnerDestroyed;
}

int Analyze(Function function, const wchar_t* path, std::wstring& report, wchar_t* message) {
    Block* block = g_block;
    if (block == nullptr) {
        return 0;
    }
    const Answer& answer = NextAnswer(*block, function);
    Record(*block, function, answer.result, [&](Call& call) {
        call.path = LogValue(path);
        call.message = LogValue(message);
        call.report = LogValue(&report);
        call.report_length = static_cast<std::uint32_t>(report.size());
        CopyText(call.report_text, report.c_str());
        CopyText(call.text, path);
    });
    CopyText(message, kelmira::kMessageCapacity, answer.message);
    if ((answer.behaviours & kFillsReport) != 0) {
        try {
            report.assign(answer.report);
        } catch (...) {
            // No exception may leave an export; the record shows the string as it came.
        }
    }
    return answer.result;
}

} // namespace
} // namespace scripted

// The block is opened, and the recorder put in place, when the program is loaded: the loader
// binds the program to this library and runs this before any of the program's own code.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    using namespace scripted;
    if (reason == DLL_PROCESS_ATTACH) {
        g_block = OpenBlock();
        if (g_block != nullptr) {
            StartRecording(*g_block);
        }
    } else if (reason == DLL_PROCESS_DETACH) {
        StopRecording();
        g_block = nullptr;
    }
    return TRUE;
}

extern "C" int FnGetOpenFileName(HWND owner, wchar_t* path, wchar_t* message) {
    using namespace scripted;
    Block* block = g_block;
    if (block == nullptr) {
        return 0;
    }
    const Answer& answer = NextAnswer(*block, kGetOpenFileName);
    RecordWindowClass(*block, owner);
    Record(*block, kGetOpenFileName, answer.result, [&](Call& call) {
        call.window = LogValue(owner);
        call.path = LogValue(path);
        call.message = LogValue(message);
    });
    if ((answer.behaviours & kRunsOwnLoop) != 0) {
        block->loop_end.store(RunOwnLoop(owner));
    }
    CopyText(path, kelmira::kDialogPathCapacity, answer.path);
    CopyText(message, kelmira::kMessageCapacity, answer.message);
    return answer.result;
}

extern "C" int FnAnalBitmap(const wchar_t* path, std::wstring& report, wchar_t* message) {
    return scripted::Analyze(scripted::kAnalBitmap, path, report, message);
}

extern "C" int FnAnalIcon(const wchar_t* path, std::wstring& report, wchar_t* message) {
    return scripted::Analyze(scripted::kAnalIcon, path, report, message);
}

extern "C" int FnMessageOut(HWND status_bar, const wchar_t* text) {
    using namespace scripted;
    Block* block = g_block;
    if (block == nullptr) {
        return 0;
    }
    const Answer& answer = NextAnswer(*block, kMessageOut);
    Record(*block, kMessageOut, answer.result, [&](Call& call) {
        call.window = LogValue(status_bar);
        call.message = LogValue(text);
        CopyText(call.text, text);
    });
    return answer.result;
}
