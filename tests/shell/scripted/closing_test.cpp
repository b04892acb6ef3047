// A command whose main window goes while the open-file dialog is up: the window is closed from
// outside (WM_CLOSE, as from the task bar or another program) or by the exit command, both taken
// by the dialog's own message loop. The stand-in's FnGetOpenFileName runs such a loop until its
// owner is destroyed and then answers; the command must end there, whatever the answer.
#include "scripted_program.h"

#include "resource.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using scripted::Reply;
using scripted::ScriptedProgram;

Reply InItsOwnLoop(Reply reply) {
    reply.runs_own_loop = true;
    return reply;
}

TEST(WindowGoneDuringTheDialog, TheCommandEndsWithoutAnotherCallOrBoxAndTheProgramWithZero) {
    struct Case {
        const char* name;
        UINT message;
        WPARAM wparam;
        Reply dialog;
    };
    const std::vector<Case> cases = {
        {"CloseThenDismissed", WM_CLOSE, 0, scripted::Dismissed()},
        {"CloseThenDialogFailure", WM_CLOSE, 0, scripted::DialogFails(L"ダイアログなし")},
        {"ExitCommandThenDismissed", WM_COMMAND, IDM_EXIT, scripted::Dismissed()},
        {"ExitCommandThenDialogFailure", WM_COMMAND, IDM_EXIT,
         scripted::DialogFails(L"ダイアログなし")},
    };
    for (const Case& test_case : cases) {
        SCOPED_TRACE(test_case.name);
        ScriptedProgram program;
        program.Script(scripted::kGetOpenFileName, InItsOwnLoop(test_case.dialog));
        // What a command that went on would get.
        program.Script(scripted::kAnalBitmap, scripted::Refuses(L"拡張子が.bmpでありません。"));
        program.Script(scripted::kMessageOut, scripted::StatusBarTakes());
        ASSERT_TRUE(program.Start());

        program.PostCommand(IDM_ANALYZE_BITMAP);
        ASSERT_TRUE(program.WaitForCalls(1));
        // The command is inside FnGetOpenFileName: its loop takes this message.
        PostMessageW(program.MainWindow(), test_case.message, test_case.wparam, 0);

        EXPECT_EQ(program.Program().WaitForExit(), 0u);
        EXPECT_EQ(program.LastLoopEnd(), scripted::kOwnerDestroyed)
            << "the window went while the dialog's loop ran";
        EXPECT_EQ(scripted::FunctionsOf(program.Calls()),
                  std::vector<scripted::Function>{scripted::kGetOpenFileName});
        EXPECT_EQ(program.DialogsCreated(), 0u) << "a message box was made";
    }
}

} // namespace
