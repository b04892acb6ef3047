// Checks on the built WndKelmira.exe as a file: its headers, imports and resources. They read the
// file only, so they hold for builds that cannot run here as well.
#include "pe_image.h"

#include "built_files.h"
#include "handles.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// RT_MANIFEST resource 1: the manifest of the program itself.
constexpr WORD kManifest = 1;

std::wstring ProgramPath() {
    return built::PathOf(L"WndKelmira.exe");
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The functions imported from `dll`, whose name the import table may spell in any case.
std::vector<std::string> ImportsOf(const pe::Image& image, const std::string& dll) {
    std::vector<std::string> names;
    if (const pe::ImportedDll* imported = image.ImportsFrom(dll)) {
        for (const pe::ImportedFunction& function : imported->functions) {
            names.push_back(function.name);
        }
    }
    return names;
}

TEST(ProgramImage, IsAGuiProgramForTheArchitectureOfItsBuild) {
    const pe::Image image = pe::ReadImage(ProgramPath());
    EXPECT_EQ(image.file_header.Machine, built::ExpectedMachine());
    EXPECT_EQ(image.subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

// The counter's section is the image's only shared one: any other section shared between the
// processes that run the program would let one of them change another's state.
TEST(ProgramImage, HoldsTheStartCounterAloneInTheOnlySharedSectionStartingAtZero) {
    const pe::Image image = pe::ReadImage(ProgramPath());
    const auto is_shared = [](const pe::Section& section) {
        return (section.header.Characteristics & IMAGE_SCN_MEM_SHARED) != 0;
    };
    ASSERT_EQ(std::count_if(image.sections.begin(), image.sections.end(), is_shared), 1);
    const pe::Section& shared =
        *std::find_if(image.sections.begin(), image.sections.end(), is_shared);
    EXPECT_EQ(shared.name, "shared");
    // Initialised data, shared, readable and writable.
    EXPECT_EQ(shared.header.Characteristics, 0xD0000040u);
    EXPECT_EQ(shared.header.Misc.VirtualSize, 4u);
    ASSERT_GE(shared.data.size(), 4u);
    EXPECT_EQ(std::vector<std::uint8_t>(shared.data.begin(), shared.data.begin() + 4),
              std::vector<std::uint8_t>(4, 0));
}

// How often `text` occurs in the bytes of the image's sections.
std::size_t Occurrences(const pe::Image& image, const std::string& text) {
    std::size_t count = 0;
    for (const pe::Section& section : image.sections) {
        const std::string bytes(section.data.begin(), section.data.end());
        for (std::size_t at = bytes.find(text); at != std::string::npos;
             at = bytes.find(text, at + 1)) {
            ++count;
        }
    }
    return count;
}

// The system binds the library before the program runs; nothing is looked up later: each
// function's name is in the image once, in its import.
TEST(ProgramImage, ImportsTheFourLibraryFunctionsByName) {
    const pe::Image image = pe::ReadImage(ProgramPath());
    const std::vector<std::string> functions = ImportsOf(image, "SubKelmira.dll");
    ASSERT_FALSE(functions.empty()) << "no import of SubKelmira.dll";
    for (const char* name : {"FnGetOpenFileName", "FnAnalBitmap", "FnAnalIcon", "FnMessageOut"}) {
        EXPECT_TRUE(Contains(functions, name)) << name;
        EXPECT_EQ(Occurrences(image, std::string(name) + '\0'), 1u) << name;
    }
    std::vector<const char*> lookups = {"LoadLibraryW", "LoadLibraryExA", "LoadLibraryExW"};
    // The 32-bit runtime's start code (DWARF unwinding) finds its own unwinder in
    // libgcc_s_dw2-1.dll with these two; the 64-bit one needs no lookup.
    if (image.file_header.Machine != IMAGE_FILE_MACHINE_I386) {
        lookups.insert(lookups.end(), {"LoadLibraryA", "GetProcAddress"});
    }
    const std::vector<std::string> kernel = ImportsOf(image, "KERNEL32.dll");
    for (const char* name : lookups) {
        EXPECT_FALSE(Contains(kernel, name)) << name;
    }
}

// The program's resources, read from its file without running it.
class ProgramResources : public testing::Test {
  protected:
    void SetUp() override {
        module_ = support::ModuleHandle(
            LoadLibraryExW(ProgramPath().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        ASSERT_TRUE(module_.IsValid()) << "cannot open the program as data";
    }

    // The bytes of one resource; empty when there is none.
    std::vector<std::uint8_t> Bytes(int id, LPCWSTR type) const {
        HRSRC found = FindResourceW(module_.Get(), MAKEINTRESOURCEW(id), type);
        if (found == nullptr) {
            return {};
        }
        const auto* data =
            static_cast<const std::uint8_t*>(LockResource(LoadResource(module_.Get(), found)));
        return {data, data + SizeofResource(module_.Get(), found)};
    }

    HMODULE Module() const { return module_.Get(); }

  private:
    support::ModuleHandle module_;
};

BOOL CALLBACK AddResourceId(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR ids) {
    reinterpret_cast<std::vector<WORD>*>(ids)->push_back(
        IS_INTRESOURCE(name) ? LOWORD(reinterpret_cast<ULONG_PTR>(name)) : 0);
    return TRUE;
}

std::vector<WORD> ResourceIds(HMODULE module, LPCWSTR type) {
    std::vector<WORD> ids;
    EnumResourceNamesW(module, type, AddResourceId, reinterpret_cast<LONG_PTR>(&ids));
    return ids;
}

TEST_F(ProgramResources, TheOneManifestAsksToRunAsTheInvokerAndNamesNoCommonControls) {
    EXPECT_EQ(ResourceIds(Module(), RT_MANIFEST), std::vector<WORD>{kManifest});
    const std::vector<std::uint8_t> bytes = Bytes(kManifest, RT_MANIFEST);
    const std::string manifest(bytes.begin(), bytes.end());
    EXPECT_NE(manifest.find("requestedExecutionLevel level=\"asInvoker\" uiAccess=\"false\""),
              std::string::npos)
        << manifest;
    for (const char* absent : {"dependency", "dependentAssembly", "Common-Controls"}) {
        EXPECT_EQ(manifest.find(absent), std::string::npos) << absent;
    }
}

#pragma pack(push, 2)
struct GroupIconEntry {
    BYTE width, height, color_count, reserved;
    WORD planes, bit_count;
    DWORD bytes_in_res;
    WORD id;
};
#pragma pack(pop)

// Each icon group lists one 128 x 128 image of 32 bits, stored in an image resource of its own.
TEST_F(ProgramResources, EachIconGroupHoldsOneImageOf128By128OfItsOwn) {
    std::vector<WORD> image_ids;
    for (const int group : {IDI_MAIN, IDI_SMALL}) {
        SCOPED_TRACE(group);
        const std::vector<std::uint8_t> bytes = Bytes(group, RT_GROUP_ICON);
        ASSERT_EQ(bytes.size(), 6 + sizeof(GroupIconEntry));
        WORD directory[3];
        std::memcpy(directory, bytes.data(), sizeof(directory));
        EXPECT_EQ(directory[1], 1) << "type icon";
        EXPECT_EQ(directory[2], 1) << "image count";
        GroupIconEntry entry;
        std::memcpy(&entry, bytes.data() + 6, sizeof(entry));
        EXPECT_EQ(entry.width, 128);
        EXPECT_EQ(entry.height, 128);
        EXPECT_EQ(entry.bit_count, 32);
        image_ids.push_back(entry.id);

        const std::vector<std::uint8_t> image = Bytes(entry.id, RT_ICON);
        ASSERT_GE(image.size(), sizeof(BITMAPINFOHEADER));
        BITMAPINFOHEADER header;
        std::memcpy(&header, image.data(), sizeof(header));
        EXPECT_EQ(header.biWidth, 128);
        EXPECT_EQ(header.biHeight, 2 * 128) << "image and mask";
        EXPECT_EQ(header.biBitCount, 32);
    }
    EXPECT_NE(image_ids[0], image_ids[1]);
}

struct MenuItem {
    std::wstring text;
    UINT id;
};
struct DropDown {
    std::wstring text;
    std::vector<MenuItem> items;
};

std::wstring MenuText(HMENU menu, std::size_t position) {
    wchar_t text[128] = {};
    GetMenuStringW(menu, UINT(position), text, int(std::size(text)), MF_BYPOSITION);
    return text;
}

// Plain items only: no separators, check marks, greyed or disabled items.
void ExpectPlainItem(HMENU menu, std::size_t position) {
    const UINT state = GetMenuState(menu, UINT(position), MF_BYPOSITION);
    EXPECT_EQ(state & (MF_SEPARATOR | MF_CHECKED | MF_GRAYED | MF_DISABLED), 0u)
        << MenuText(menu, position);
}

TEST_F(ProgramResources, MenuHoldsTheExitAndTheTwoAnalysisCommands) {
    const std::vector<DropDown> expected = {
        {L"ファイル(&F)", {{L"終了(&X)", IDM_EXIT}}},
        {L"処理(&P)",
         {{L"bitmapを分析する(&B)", IDM_ANALYZE_BITMAP},
          {L"iconを分析する(&I)", IDM_ANALYZE_ICON}}},
    };
    const support::MenuHandle menu(LoadMenuW(Module(), MAKEINTRESOURCEW(IDR_MAINMENU)));
    ASSERT_TRUE(menu.IsValid());
    ASSERT_EQ(GetMenuItemCount(menu.Get()), int(expected.size()));
    for (std::size_t bar = 0; bar < expected.size(); ++bar) {
        SCOPED_TRACE(bar);
        EXPECT_EQ(MenuText(menu.Get(), bar), expected[bar].text);
        ExpectPlainItem(menu.Get(), bar);
        HMENU drop_down = GetSubMenu(menu.Get(), int(bar));
        ASSERT_NE(drop_down, nullptr);
        const auto& items = expected[bar].items;
        ASSERT_EQ(GetMenuItemCount(drop_down), int(items.size()));
        for (std::size_t position = 0; position < items.size(); ++position) {
            SCOPED_TRACE(position);
            EXPECT_EQ(MenuText(drop_down, position), items[position].text);
            EXPECT_EQ(GetMenuItemID(drop_down, int(position)), items[position].id);
            EXPECT_EQ(GetSubMenu(drop_down, int(position)), nullptr);
            ExpectPlainItem(drop_down, position);
        }
    }
}

} // namespace
