// The version information of both binaries, as a user's file properties show it, read from the
// built files: the publisher is the release data's (packaging/release.json), the copyright line
// LICENSE's.
#include "built_files.h"

#include "kelmira_version.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

// The empty wide literal in front makes the compiler join the macro's narrow literal to it as wide
// text, so each of these macros must expand to a string literal.
constexpr wchar_t kVersion[] = L"" KELMIRA_VERSION_TEXT;
constexpr wchar_t kPublisher[] = L"" KELMIRA_PUBLISHER;
constexpr wchar_t kCopyright[] = L"" KELMIRA_COPYRIGHT;
// The fixed part test reads indexes 0 to 3, so the macro must give four numbers, the major one
// first.
constexpr WORD kVersionNumbers[] = {KELMIRA_VERSION_NUMBERS};
// The last four digits are the code page in hexadecimal: 04B0 is 1200, the number the translation
// entry is compared with below.
constexpr wchar_t kStringTable[] = L"041104B0"; // Japanese, UTF-16

struct BinaryCase {
    const char* name;
    std::wstring file;
    std::wstring description;
    DWORD file_type;
};

// googletest finds this by argument-dependent lookup and prints the short name in failure messages
// instead of the struct's raw bytes.
void PrintTo(const BinaryCase& c, std::ostream* os) {
    *os << c.name;
}

// One node of a version block: a key, a value and child nodes, each aligned to four bytes.
struct VersionNode {
    std::wstring key;
    std::vector<VersionNode> children;
};

// Adding 3 and clearing the low two bits rounds up: 30 becomes 32, while 32 stays 32.
std::size_t AlignedTo4(std::size_t offset) {
    return (offset + 3) & ~std::size_t{3};
}

// Reads a node and, by recursion, everything below it. Offsets count from the node's own start, so
// they match the block's alignment only if the node itself lies on a four-byte boundary; children
// start at rounded offsets, which keeps that true at each level. The lengths come from the data
// itself, so the pointer must be to a well-formed node.
VersionNode ReadNode(const std::uint8_t* node) {
    WORD length = 0, value_length = 0, type = 0;
    std::memcpy(&length, node, sizeof(WORD));
    std::memcpy(&value_length, node + 2, sizeof(WORD));
    std::memcpy(&type, node + 4, sizeof(WORD));
    VersionNode read;
    read.key = reinterpret_cast<const wchar_t*>(node + 6);
    // The key starts after the three header words and ends in a zero character. For "FileVersion",
    // 6 + 12 * 2 = 30, so the value starts at 32.
    const std::size_t value = AlignedTo4(6 + (read.key.size() + 1) * sizeof(wchar_t));
    // A text value's length counts characters, a binary one's bytes.
    const std::size_t value_bytes = type == 1 ? value_length * sizeof(wchar_t) : value_length;
    // A node whose value reaches its end has no room for children, so the loop does not run and
    // the recursion ends there.
    for (std::size_t child = AlignedTo4(value + value_bytes); child < length;) {
        WORD child_length = 0;
        std::memcpy(&child_length, node + child, sizeof(WORD));
        // A zero length would leave the offset where it is and the loop would never end.
        if (child_length == 0) {
            break;
        }
        read.children.push_back(ReadNode(node + child));
        // The next sibling starts on a four-byte boundary: after a child at 40 with length 38, it
        // is at 80, not 78.
        child = AlignedTo4(child + child_length);
    }
    return read;
}

class VersionInfo : public testing::TestWithParam<BinaryCase> {
  protected:
    // A failed ASSERT here keeps googletest from running the test body, so the tests can count on
    // a filled block.
    void SetUp() override {
        const std::wstring path = built::PathOf(GetParam().file);
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
        ASSERT_NE(size, 0u) << "no version information, error " << GetLastError();
        block_.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block_.data()));
    }

    // The value at `path`, as the system's VerQueryValueW finds it; nullptr when there is none.
    const void* Value(const std::wstring& path, UINT* bytes = nullptr) const {
        // The pointer found leads into the block, so it is good only while the fixture lives and
        // the block is not resized.
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(block_.data(), path.c_str(), &value, &length)) {
            return nullptr;
        }
        if (bytes != nullptr) {
            *bytes = length;
        }
        return value;
    }

    // A missing text comes back as a visible marker, so the comparison fails with a readable
    // message instead of reading through a null pointer.
    std::wstring Text(const std::wstring& name) const {
        const void* text = Value(std::wstring(L"\\StringFileInfo\\") + kStringTable + L"\\" + name);
        return text == nullptr ? L"<none>" : static_cast<const wchar_t*>(text);
    }

    VersionNode Root() const { return ReadNode(block_.data()); }

  private:
    std::vector<std::uint8_t> block_;
};

TEST_P(VersionInfo, FixedPartCarriesTheProjectVersionAndTheFileType) {
    UINT bytes = 0;
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(Value(L"\\", &bytes));
    ASSERT_NE(fixed, nullptr);
    ASSERT_EQ(bytes, sizeof(VS_FIXEDFILEINFO));
    EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
    const DWORD most = MAKELONG(kVersionNumbers[1], kVersionNumbers[0]);
    const DWORD least = MAKELONG(kVersionNumbers[3], kVersionNumbers[2]);
    EXPECT_EQ(fixed->dwFileVersionMS, most);
    EXPECT_EQ(fixed->dwFileVersionLS, least);
    EXPECT_EQ(fixed->dwProductVersionMS, most);
    EXPECT_EQ(fixed->dwProductVersionLS, least);
    EXPECT_EQ(fixed->dwFileType, GetParam().file_type);
}

TEST_P(VersionInfo, OneJapaneseUnicodeBlockHoldsExactlyTheEightTexts) {
    UINT bytes = 0;
    const auto* translation =
        static_cast<const WORD*>(Value(L"\\VarFileInfo\\Translation", &bytes));
    ASSERT_NE(translation, nullptr);
    ASSERT_EQ(bytes, 2 * sizeof(WORD)) << "one language and code page";
    EXPECT_EQ(translation[0], 0x0411);
    EXPECT_EQ(translation[1], 1200);

    // A lookup by path can only confirm names already known. Walking the tree also turns up an
    // extra table or text, which the exact set comparisons then reject.
    const VersionNode root = Root();
    std::set<std::wstring> tables, names;
    for (const VersionNode& child : root.children) {
        if (child.key != L"StringFileInfo") {
            continue;
        }
        for (const VersionNode& table : child.children) {
            tables.insert(table.key);
            for (const VersionNode& text : table.children) {
                names.insert(text.key);
            }
        }
    }
    EXPECT_EQ(tables, std::set<std::wstring>{kStringTable});
    EXPECT_EQ(names,
              (std::set<std::wstring>{L"CompanyName", L"FileDescription", L"FileVersion",
                                      L"InternalName", L"LegalCopyright", L"OriginalFilename",
                                      L"ProductName", L"ProductVersion"}));

    const BinaryCase& c = GetParam();
    EXPECT_EQ(Text(L"FileDescription"), c.description);
    EXPECT_EQ(Text(L"ProductName"), L"Kelmira");
    EXPECT_EQ(Text(L"OriginalFilename"), c.file);
    EXPECT_EQ(Text(L"InternalName"), c.file);
    EXPECT_EQ(Text(L"FileVersion"), kVersion);
    EXPECT_EQ(Text(L"ProductVersion"), kVersion);
    EXPECT_EQ(Text(L"CompanyName"), kPublisher);
    EXPECT_EQ(Text(L"LegalCopyright"), kCopyright);
}

// The last argument names each instance after its case, so the names must be unique and fit for a
// test name.
INSTANTIATE_TEST_SUITE_P(
    Binaries, VersionInfo,
    testing::Values(BinaryCase{"Program", L"WndKelmira.exe", L"ビットマップとアイコンを分析します",
                               VFT_APP},
                    BinaryCase{"Library", L"SubKelmira.dll",
                               L"ビットマップとアイコンを分析するライブラリ", VFT_DLL}),
    [](const testing::TestParamInfo<BinaryCase>& info) { return info.param.name; });

} // namespace
