/*
 * Answers questions about a run by walking the flat list of logged entries, going by their order,
 * kinds, function names, start counts and nesting depths. RunStart gives the index from which the
 * entry point's calls are read, and SentMessages gives indexes that CallsFor can take. The lists
 * returned are copies, while FindCall points into the list it was given, which must outlive the
 * pointer. The sets of function names decide where the language runtime's closing calls begin.
 */
#include "program_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace scripted {

const char* WindowLongFunction() {
#ifdef _WIN64
    return "GetWindowLongPtrW";
#else
    return "GetWindowLongW";
#endif
}

const std::set<std::string>& WindowPlatformFunctions() {
    // Built at the first call and kept, so the reference stays good for the rest of the process.
    static const std::set<std::string> functions = {
        // The entry point.
        "MessageBoxW", "LoadIconW", "LoadCursorW", "RegisterClassExW", "CreateWindowExW",
        "ShowWindow", "UpdateWindow", "GetMessageW", "TranslateMessage", "DispatchMessageW",
        // The main window's procedure.
        WindowLongFunction(), "InitCommonControls", "CreateStatusWindowW", "GetClientRect",
        "SendMessageW", "MoveWindow", "SetWindowTextW", "DestroyWindow", "PostQuitMessage",
        "DefWindowProcW"};
    return functions;
}

const std::set<std::string>& FunctionsOfTheRun() {
    static const std::set<std::string> functions = [] {
        std::set<std::string> all = WindowPlatformFunctions();
        all.insert({"FnGetOpenFileName", "FnAnalBitmap", "FnAnalIcon", "FnMessageOut"});
        return all;
    }();
    return functions;
}

std::size_t RunStart(const PlatformCalls& log) {
    for (std::size_t i = 0; i < log.size(); ++i) {
        // Compared with the first entry: start counts of 0, 0, 0, 1, 1 give 3. front() is reached
        // only inside the loop, so an empty log gives 0.
        if (log[i].start_count != log.front().start_count) {
            return i;
        }
    }
    return log.size();
}

PlatformCalls EntryPointCalls(const PlatformCalls& log, std::size_t first) {
    PlatformCalls calls;
    for (std::size_t i = first; i < log.size(); ++i) {
        if (log[i].kind == kImportCall && log[i].depth == 0) {
            calls.push_back(log[i]);
        }
    }
    return calls;
}

PlatformCalls CallsFor(const PlatformCalls& log, std::size_t message) {
    // A sent message's procedure runs at the depth of the entry; a dispatched one's inside the
    // DispatchMessageW call, one deeper.
    const std::uint32_t depth =
        log[message].kind == kSentMessage ? log[message].depth : log[message].depth + 1;
    PlatformCalls calls;
    for (std::size_t i = message + 1; i < log.size(); ++i) {
        const PlatformCall& entry = log[i];
        // A shallower entry means the surrounding call has returned, and another sent message at
        // this depth has its own calls after it. Deeper entries neither end the search nor are
        // taken: for a WM_CREATE logged at depth 1, calls at 1 are kept and those at 2 passed
        // over.
        if (entry.depth < depth || (entry.kind == kSentMessage && entry.depth == depth)) {
            break;
        }
        if (entry.kind == kImportCall && entry.depth == depth) {
            calls.push_back(entry);
        }
    }
    return calls;
}

const PlatformCall* FindCall(const PlatformCalls& calls, const std::string& function,
                             const std::vector<std::uint64_t>& leading) {
    for (const PlatformCall& call : calls) {
        // The length is tested first because std::equal reads as many arguments as `leading` has.
        if (call.IsCallOf(function) && leading.size() <= call.arguments.size() &&
            std::equal(leading.begin(), leading.end(), call.arguments.begin())) {
            return &call;
        }
    }
    return nullptr;
}

std::vector<std::size_t> SentMessages(const PlatformCalls& log, UINT message) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < log.size(); ++i) {
        if (log[i].IsSent(message)) {
            found.push_back(i);
        }
    }
    return found;
}

std::vector<std::string> EndOfTheRuntime(const PlatformCalls& log) {
    std::size_t end = log.size();
    // Walks back from the end, stopping at a sent message or at a function the run may call. If
    // the log ends with PostQuitMessage and two runtime calls, the result is those two, in the
    // order they were made.
    while (end > 0 && log[end - 1].kind == kImportCall &&
           FunctionsOfTheRun().count(log[end - 1].function) == 0) {
        --end;
    }
    std::vector<std::string> names;
    for (std::size_t i = end; i < log.size(); ++i) {
        names.push_back(log[i].function);
    }
    return names;
}

PlatformCalls WithoutTheRuntimesEnd(const PlatformCalls& log) {
    // EndOfTheRuntime gives one name per entry, so its size is the number of entries to drop.
    return PlatformCalls(log.begin(), log.end() - std::ptrdiff_t(EndOfTheRuntime(log).size()));
}

std::vector<std::string> Names(const PlatformCalls& calls) {
    std::vector<std::string> names;
    for (const PlatformCall& call : calls) {
        names.push_back(call.kind == kSentMessage ? "(sent message)" : call.function);
    }
    return names;
}

namespace {

std::vector<std::string> CallsWhere(const PlatformCalls& log, std::size_t first,
                                    const std::set<std::string>& functions, bool among) {
    std::vector<std::string> found;
    for (std::size_t i = first; i < log.size(); ++i) {
        // True when the membership is the one asked for, so one loop serves CallsOutside (false)
        // and CallsAmong (true).
        if (log[i].kind == kImportCall && (functions.count(log[i].function) != 0) == among) {
            found.push_back("entry " + std::to_string(i) + ": " + log[i].function);
        }
    }
    return found;
}

} // namespace

std::vector<std::string> CallsOutside(const PlatformCalls& log, std::size_t first,
                                      const std::set<std::string>& functions) {
    return CallsWhere(log, first, functions, false);
}

std::vector<std::string> CallsAmong(const PlatformCalls& log, std::size_t first,
                                    const std::set<std::string>& functions) {
    return CallsWhere(log, first, functions, true);
}

void PrintTo(const PlatformCall& call, std::ostream* out) {
    std::ostringstream line;
    // A stream of its own keeps the hexadecimal setting away from the caller's stream. Depth and
    // start count are switched back to decimal.
    line << std::hex;
    if (call.kind == kSentMessage) {
        line << "sent message 0x" << call.arguments[1] << " to 0x" << call.arguments[0]
             << ", wParam 0x" << call.arguments[2] << ", lParam 0x" << call.arguments[3];
    } else {
        line << call.function << "(";
        for (std::size_t i = 0; i < call.arguments.size(); ++i) {
            line << (i == 0 ? "0x" : ", 0x") << call.arguments[i];
        }
        line << ") -> 0x" << call.result;
    }
    line << std::dec << " [depth " << call.depth << ", start count " << call.start_count << "]";
    *out << line.str();
    for (const std::wstring& text : call.texts) {
        if (!text.empty()) {
            *out << " " << testing::PrintToString(text);
        }
    }
}

} // namespace scripted
