// Bounded writing into a message buffer: the capacity, where a cut falls, surrogate pairs. Pairs
// are written as explicit 16-bit code units, so that the cases mean the same where wchar_t has
// 4 bytes.
#include "text/message_capacity.h"
#include "text/message_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// U+1F5BC, a framed picture, as its two UTF-16 halves.
constexpr wchar_t kHigh = 0xD83D;
constexpr wchar_t kLow = 0xDDBC;
const std::wstring kPair = {kHigh, kLow};
const std::wstring kLoneLow(1, kLow);

struct CutCase {
    const char* name;
    std::size_t capacity;
    std::vector<std::wstring> pieces;
    std::wstring expected;
};

void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

class MessageCuts : public ::testing::TestWithParam<CutCase> {};

// The buffer is exactly `capacity` characters on the heap, so that a write past it is caught by
// the address sanitizer natively and by the guard check everywhere.
TEST_P(MessageCuts, TextIsThePrefixThatFits) {
    const CutCase& c = GetParam();
    constexpr wchar_t kFill = 0x2603;
    std::vector<wchar_t> buffer(c.capacity + 8, kFill);
    kelmira::MessageWriter writer(buffer.data(), c.capacity);
    for (const std::wstring& piece : c.pieces) {
        writer.Append(piece.c_str());
    }
    EXPECT_EQ(std::wstring(buffer.data()), c.expected);
    EXPECT_EQ(writer.Text(), buffer.data());
    for (std::size_t i = c.capacity; i < buffer.size(); ++i) {
        ASSERT_EQ(buffer[i], kFill) << "written past the capacity at " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MessageCuts,
    ::testing::Values(CutCase{"FitsExactly", 6, {L"ab", L"cde"}, L"abcde"},
                      CutCase{"OneOverTheCapacity", 6, {L"abcdef"}, L"abcde"},
                      CutCase{"CutInTheSecondPiece", 6, {L"ab", L"cdefg"}, L"abcde"},
                      CutCase{"CutAtAPieceBoundary", 6, {L"abcde", L"f"}, L"abcde"},
                      CutCase{"NothingGiven", 6, {}, L""},
                      CutCase{"OnlyTheTerminatorFits", 1, {L"abc"}, L""},
                      CutCase{"PairEndsAtTheLastCharacter", 6, {L"abc" + kPair}, L"abc" + kPair},
                      // The cut falls inside the pair: the high half goes too, and so does every
                      // later piece, even one that would fit in the room the high half left.
                      CutCase{"CutInsideAPair", 6, {L"abcd" + kPair, L"e"}, L"abcd"},
                      CutCase{"CutInsideAPairAcrossPieces", 6, {L"abcd", kPair}, L"abcd"},
                      CutCase{"CutAfterAWholePair", 6, {kPair + L"abcdef"}, kPair + L"abc"},
                      CutCase{"CutRightAfterAPair", 6, {L"abc" + kPair + L"d"}, L"abc" + kPair},
                      // A low half with no high half before it is no pair: it stays.
                      CutCase{
                          "LoneLowAtTheCut", 6, {L"abcd" + kLoneLow + L"e"}, L"abcd" + kLoneLow}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(MessageWriter, WriteMessageKeepsToTheInterfaceCapacity) {
    const std::wstring text(kelmira::buffer_sizes::kMessageCapacity + 40, L'あ');
    const auto message = std::make_unique<wchar_t[]>(kelmira::buffer_sizes::kMessageCapacity);
    kelmira::WriteMessage(message.get(), text.c_str());
    EXPECT_EQ(std::wstring(message.get()),
              text.substr(0, kelmira::buffer_sizes::kMessageCapacity - 1));
}

TEST(MessageWriter, NewTextReplacesALongerOne) {
    wchar_t message[kelmira::buffer_sizes::kMessageCapacity];
    kelmira::WriteMessage(message, std::wstring(200, L'x').c_str());
    kelmira::WriteMessage(message, L"短い");
    EXPECT_EQ(std::wstring(message), L"短い");
}

} // namespace
