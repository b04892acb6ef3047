// The protections that release checkers look for in Windows images, read from the headers of
// every image that the release ships: the program, the library and the runtime DLLs beside them
// (which BinaryFolder holds to be exactly what the two import). The stack protector leaves one
// trace that a stripped image keeps: its imports of the canary and of the failure handler.
#include "built_files.h"
#include "folder_imports.h"
#include "pe_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

struct ShippedImage {
    std::wstring name;
    pe::Image image;
};

std::vector<ShippedImage> ReadShippedImages() {
    std::vector<ShippedImage> images;
    const std::wstring folder = built::Folder();
    for (const std::wstring& name : pe::FilesIn(folder, L"*.dll")) {
        images.push_back({name, pe::ReadImage(folder + name)});
    }
    images.push_back({L"WndKelmira.exe", pe::ReadImage(folder + L"WndKelmira.exe")});
    return images;
}

bool IsDeliverable(const std::wstring& name) {
    return name == L"WndKelmira.exe" || name == L"SubKelmira.dll";
}

bool Has(const pe::Image& image, WORD characteristic) {
    return (image.dll_characteristics & characteristic) == characteristic;
}

class ShippedImages : public testing::Test {
  protected:
    void SetUp() override {
        images_ = ReadShippedImages();
        // The program, the library, and the C++ runtime with the stack protector's DLL.
        ASSERT_GE(images_.size(), 5u);
    }

    const std::vector<ShippedImage>& Images() const { return images_; }

  private:
    std::vector<ShippedImage> images_;
};

TEST_F(ShippedImages, AreNxCompatibleAndRelocatableAtAnyBase) {
    for (const ShippedImage& shipped : Images()) {
        SCOPED_TRACE(testing::PrintToString(shipped.name));
        EXPECT_TRUE(Has(shipped.image, IMAGE_DLLCHARACTERISTICS_NX_COMPAT)) << "NX compatible";
        EXPECT_TRUE(Has(shipped.image, IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE)) << "dynamic base";
        // Without relocations the loader cannot move an image, whatever its header says.
        EXPECT_FALSE(shipped.image.relocated.empty()) << "base relocations";
        if (built::ExpectedMachine() == IMAGE_FILE_MACHINE_AMD64) {
            EXPECT_TRUE(Has(shipped.image, IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA))
                << "high-entropy addresses";
        }
    }
}

// The program's one shared section, the start counter's, is ProgramImage's to check.
TEST_F(ShippedImages, HoldNoSectionBothWritableAndExecutableAndTheDllsNoSharedOne) {
    for (const ShippedImage& shipped : Images()) {
        SCOPED_TRACE(testing::PrintToString(shipped.name));
        for (const pe::Section& section : shipped.image.sections) {
            const DWORD flags = section.header.Characteristics;
            EXPECT_FALSE((flags & IMAGE_SCN_MEM_WRITE) && (flags & IMAGE_SCN_MEM_EXECUTE))
                << section.name << " is writable and executable";
            if (shipped.name != L"WndKelmira.exe") {
                EXPECT_EQ(flags & IMAGE_SCN_MEM_SHARED, 0u) << section.name << " is shared";
            }
        }
    }
}

TEST_F(ShippedImages, TheDeliverablesTakeTheStackProtectorsCanaryAndHandlerFromLibssp) {
    int deliverables = 0;
    for (const ShippedImage& shipped : Images()) {
        if (!IsDeliverable(shipped.name)) {
            continue;
        }
        ++deliverables;
        SCOPED_TRACE(testing::PrintToString(shipped.name));
        const pe::ImportedDll* ssp = shipped.image.ImportsFrom("libssp-0.dll");
        ASSERT_NE(ssp, nullptr) << "no import of libssp-0.dll";
        std::vector<std::string> names;
        for (const pe::ImportedFunction& function : ssp->functions) {
            names.push_back(function.name);
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"__stack_chk_fail", "__stack_chk_guard"}));
    }
    EXPECT_EQ(deliverables, 2);
}

// 32-bit images whose exceptions unwind by DWARF tables install no SEH handler and say so; the
// flag has no meaning for 64-bit images, whose unwinding is table-based anyway.
TEST_F(ShippedImages, TheDeliverablesSayOnX86ThatTheyInstallNoSehHandler) {
    if (built::ExpectedMachine() != IMAGE_FILE_MACHINE_I386) {
        GTEST_SKIP() << "x64 images have no SEH handler table";
    }
    for (const ShippedImage& shipped : Images()) {
        if (IsDeliverable(shipped.name)) {
            SCOPED_TRACE(testing::PrintToString(shipped.name));
            EXPECT_TRUE(Has(shipped.image, IMAGE_DLLCHARACTERISTICS_NO_SEH)) << "no SEH handler";
        }
    }
}

TEST_F(ShippedImages, TheProgramIsTerminalServerAware) {
    const auto program = std::find_if(Images().begin(), Images().end(), [](const ShippedImage& s) {
        return s.name == L"WndKelmira.exe";
    });
    ASSERT_NE(program, Images().end());
    EXPECT_TRUE(Has(program->image, IMAGE_DLLCHARACTERISTICS_TERMINAL_SERVER_AWARE))
        << "terminal-server aware";
}

} // namespace
