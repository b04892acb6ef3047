// The one reader of PE images, on this test program: as a file and as the module that the
// loader mapped, and the import patch built on it.
#include "pe_image.h"

#include "fixtures.h"
#include "import_patch.h"

#include "platform/unique_handle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// imported_call.cpp
DWORD TickCountThroughTheImport();

namespace {

// The buffer takes the longest path that Windows allows, 32767 characters and the terminator. The
// returned length leaves the terminator out, so it cuts the buffer to the path itself; a failed
// call returns 0 and gives an empty path, on which ReadImage throws.
std::wstring ThisProgram() {
    std::vector<wchar_t> path(32768);
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), DWORD(path.size()));
    return std::wstring(path.data(), length);
}

// A file's layout puts the sections at other offsets than the loader does: both readings agree
// only where each leads through its own layout.
TEST(PeImage, TheFileAndItsMappedModuleShowTheSameHeadersSectionsImportsAndRelocations) {
    const pe::Image file = pe::ReadImage(ThisProgram());
    const pe::Image mapped = pe::ReadModule(GetModuleHandleW(nullptr));
#ifdef _WIN64
    EXPECT_EQ(file.file_header.Machine, IMAGE_FILE_MACHINE_AMD64);
#else
    EXPECT_EQ(file.file_header.Machine, IMAGE_FILE_MACHINE_I386);
#endif
    EXPECT_EQ(file.subsystem, IMAGE_SUBSYSTEM_WINDOWS_CUI);
    EXPECT_EQ(mapped.subsystem, file.subsystem);
    EXPECT_EQ(mapped.dll_characteristics, file.dll_characteristics);
    EXPECT_NE(file.dll_characteristics & IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE, 0);
    // The loader changes the words that the table points at, not the table, and the entries are
    // relative to the base, so both lists agree in content and order wherever the module was
    // mapped.
    EXPECT_EQ(mapped.relocated, file.relocated);
    ASSERT_EQ(mapped.sections.size(), file.sections.size());
    for (std::size_t i = 0; i < file.sections.size(); ++i) {
        EXPECT_EQ(mapped.sections[i].name, file.sections[i].name);
        EXPECT_EQ(mapped.sections[i].header.VirtualAddress, file.sections[i].header.VirtualAddress);
        // Only a file reading copies section bytes; for a mapped module the data stays empty, so
        // there is nothing to compare it with.
        EXPECT_EQ(file.sections[i].data.size(), file.sections[i].header.SizeOfRawData);
    }
    ASSERT_NE(file.ImportsFrom("kernel32.dll"), nullptr);
    ASSERT_EQ(mapped.imports.size(), file.imports.size());
    for (std::size_t i = 0; i < file.imports.size(); ++i) {
        SCOPED_TRACE(file.imports[i].name);
        EXPECT_EQ(mapped.imports[i].name, file.imports[i].name);
        const auto& functions = file.imports[i].functions;
        // The mapped reading takes names only from the lookup table, as its address table already
        // holds addresses. A DLL without a lookup table would give an empty list and stop the test
        // here, before the inner loop indexes it.
        ASSERT_EQ(mapped.imports[i].functions.size(), functions.size());
        EXPECT_FALSE(functions.empty());
        for (std::size_t j = 0; j < functions.size(); ++j) {
            EXPECT_EQ(mapped.imports[i].functions[j].name, functions[j].name);
            EXPECT_EQ(mapped.imports[i].functions[j].slot, functions[j].slot);
        }
    }
}

// Each slot that the reader names holds, once the loader has bound it, the function of that name.
TEST(PeImage, EachImportSlotHoldsTheBoundFunctionOfItsName) {
    const HMODULE program = GetModuleHandleW(nullptr);
    const pe::Image image = pe::ReadModule(program);
    const pe::ImportedDll* kernel = image.ImportsFrom("KERNEL32.dll");
    ASSERT_NE(kernel, nullptr);
    const HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    for (const pe::ImportedFunction& function : kernel->functions) {
        const auto* slot = reinterpret_cast<const ULONG_PTR*>(
            reinterpret_cast<const BYTE*>(program) + function.slot);
        // GetProcAddress follows a forwarded export to its final function, as the loader does, so
        // the two agree for those too.
        EXPECT_EQ(*slot,
                  reinterpret_cast<ULONG_PTR>(GetProcAddress(kernel32, function.name.c_str())))
            << function.name;
    }
}

// An address that the program keeps in its data, which the loader must fix wherever it maps the
// program.
int g_target = 0;
// The initial value is an absolute address, which is why the linker emits a base relocation for
// it; volatile keeps the compiler from replacing a read of the pointer with the known target.
int* volatile g_pointer_to_target = &g_target;

TEST(PeImage, TheRelocationsFixTheAddressesInTheProgramsData) {
    const pe::Image image = pe::ReadImage(ThisProgram());
    const auto* base = reinterpret_cast<const BYTE*>(GetModuleHandleW(nullptr));
    // The address of the pointer itself, not of its target, since the table lists the places to
    // fix. An entry 0xA010 in a block for page 0x3000, for example, has type 10, which is no
    // padding, and offset 0x010, and is listed as 0x3010.
    const auto rva = DWORD(reinterpret_cast<const volatile BYTE*>(&g_pointer_to_target) - base);
    EXPECT_EQ(*g_pointer_to_target, 0);
    EXPECT_NE(std::find(image.relocated.begin(), image.relocated.end(), rva), image.relocated.end())
        << "no relocation at " << rva << " among " << image.relocated.size();
}

// Called through the slot of GetTickCount, so it must keep that function's signature and calling
// convention.
DWORD WINAPI FixedTickCount() {
    return 4242;
}

// The slot found by the function's name, or given as the reader names it.
TEST(ImportPatch, TheModuleCallsTheReplacementWhileThePatchLives) {
    const HMODULE program = GetModuleHandleW(nullptr);
    DWORD slot = 0;
    for (const pe::ImportedDll& dll : pe::ReadModule(program).imports) {
        for (const pe::ImportedFunction& function : dll.functions) {
            slot = function.name == "GetTickCount" ? function.slot : slot;
        }
    }
    // 0 means that no DLL lists the name: a real slot never has that address, where the image's
    // headers lie.
    ASSERT_NE(slot, 0u);
    const auto replacement = reinterpret_cast<ULONG_PTR>(&FixedTickCount);
    for (const bool by_name : {true, false}) {
        SCOPED_TRACE(by_name ? "ByName" : "BySlot");
        const DWORD before = TickCountThroughTheImport();
        ASSERT_NE(before, 4242u);
        {
            // The constructor is chosen at run time, hence the pointer; the inner block ends the
            // patch's life before the last check.
            const auto patch =
                by_name
                    ? std::make_unique<support::ImportPatch>(program, "GetTickCount", replacement)
                    : std::make_unique<support::ImportPatch>(program, slot, replacement);
            ASSERT_TRUE(patch->IsApplied());
            EXPECT_EQ(TickCountThroughTheImport(), 4242u);
            const auto original = reinterpret_cast<decltype(&GetTickCount)>(patch->Original());
            EXPECT_GE(original(), before);
        }
        // Once the system has run for longer than 4242 ms, a replacement left in the slot would
        // answer less than before and fail here.
        EXPECT_GE(TickCountThroughTheImport(), before);
    }
}

TEST(ImportPatch, AFunctionThatTheModuleDoesNotImportIsNotPatched) {
    const support::ImportPatch patch(GetModuleHandleW(nullptr), "NoSuchFunctionAnywhere", 1);
    EXPECT_FALSE(patch.IsApplied());
    EXPECT_EQ(patch.Original(), 0u);
}

TEST(PeImage, BytesThatAreNoWholeImageAreRefused) {
    const fixtures::TempFolder folder;
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // The headers of this program without the sections that they describe.
    std::vector<std::uint8_t> headers(0x400);
    {
        const kelmira::FileHandle file(CreateFileW(ThisProgram().c_str(), GENERIC_READ,
                                                   FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                                   nullptr));
        DWORD read = 0;
        ASSERT_TRUE(ReadFile(file.Get(), headers.data(), DWORD(headers.size()), &read, nullptr));
        headers.resize(read);
    }
    // The first three are shorter than the 64 bytes of IMAGE_DOS_HEADER, so the first bounded read
    // throws. The last gets no further than a section whose raw data ends beyond the 0x400 bytes
    // kept.
    const std::vector<Case> cases = {
        {"empty", {}},
        {"no MZ", {'P', 'E', 0, 0}},
        {"MZ and nothing more", {'M', 'Z', 0, 0}},
        {"headers without sections", headers},
    };
    for (const Case& c : cases) {
        const std::wstring path = folder.Write(L"image.bin", c.bytes);
        EXPECT_THROW(pe::ReadImage(path), std::runtime_error) << c.what;
    }
}

} // namespace
