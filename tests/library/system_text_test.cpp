// The system's own texts, as the loader quotes them.
#include "fixtures.h"

#include "SubKelmira.h"
#include "platform/system_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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
