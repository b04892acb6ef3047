// The pieces that build outcome texts: bounded writing and the system's own texts.
#include "fixtures.h"

#include "SubKelmira.h"
#include "platform/system_text.h"
#include "text/message_writer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(MessageWriter, PiecesAfterACutAreDropped) {
    // The cut falls inside the pair: the high half goes, and so does every later piece, even one
    // that would fit in the room the high half left.
    wchar_t buffer[6];
    kelmira::MessageWriter(buffer, std::size(buffer)).Append(L"abcd\xD83D\xDDBC").Append(L"e");
    EXPECT_EQ(std::wstring(buffer), L"abcd");
}

TEST(MessageWriter, TextThatFitsExactlyIsKeptWhole) {
    wchar_t buffer[6];
    kelmira::MessageWriter(buffer, std::size(buffer)).Append(L"ab").Append(L"cde");
    EXPECT_EQ(std::wstring(buffer), L"abcde");
}

TEST(SystemText, IsTheSystemsOwnText) {
    wchar_t reason[kelmira::kReasonCapacity];
    kelmira::CopySystemText(ERROR_SHARING_VIOLATION, reason);
    EXPECT_EQ(std::wstring(reason), fixtures::SystemText(ERROR_SHARING_VIOLATION));
    EXPECT_FALSE(std::wstring(reason).empty());
}

TEST(SystemText, CodeWithoutTextGivesAnEmptyReason) {
    // A customer code (bit 29 set) that no system message table holds.
    constexpr DWORD kCodeWithoutText = 0x2000ABCD;
    ASSERT_EQ(fixtures::SystemText(kCodeWithoutText), L"");
    wchar_t reason[kelmira::kReasonCapacity];
    std::fill(std::begin(reason), std::end(reason), L'x');
    kelmira::CopySystemText(kCodeWithoutText, reason);
    EXPECT_EQ(std::wstring(reason), L"");
}

} // namespace
