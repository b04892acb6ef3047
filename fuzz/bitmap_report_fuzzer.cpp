// Any bytes through the bitmap report builder: refused exactly when they are no bitmap or end
// before the two headers, and otherwise 23 lines that print the headers' values.
#include "report_checks.h"
#include "seeds.h"

#include "report/bitmap_report.h"

using kelmira::report::BuildBitmapReport;
using kelmira::report::ReportOutcome;

namespace {

using namespace fuzzing;

ReportOutcome ExpectedOutcome(const std::uint8_t* bytes, std::size_t count) {
    if (count < 2 || bytes[0] != 0x42 || bytes[1] != 0x4D) {
        return ReportOutcome::NotBitmap;
    }
    return count < 54 ? ReportOutcome::Truncated : ReportOutcome::Made;
}

ExpectedLines ExpectedReport(const std::uint8_t* bytes) {
    const std::uint64_t pixels = std::uint64_t{Field(bytes, 18, 4)} * Field(bytes, 22, 4);
    const std::uint32_t image_size = static_cast<std::uint32_t>(pixels * 3);
    ExpectedLines lines;
    ExpectValue(lines, Form::Unsigned, 14);
    ExpectSeparator(lines);
    ExpectValue(lines, Form::Hex, Field(bytes, 0, 2));
    ExpectValue(lines, Form::Signed, Field(bytes, 2, 4));
    ExpectValue(lines, Form::Signed, Field(bytes, 10, 4));
    ExpectSeparator(lines);
    ExpectValue(lines, Form::Signed, 40);
    ExpectSeparator(lines);
    ExpectInfoHeaderBlock(lines, bytes + 14);
    ExpectSeparator(lines);
    ExpectValue(lines, Form::Signed, image_size);
    ExpectSeparator(lines);
    ExpectValue(lines, Form::Signed, image_size + 54u);
    Require(lines.size() == 23, "the expected bitmap report is not 23 lines");
    return lines;
}

const ReportRules kRules = {BuildBitmapReport, ExpectedOutcome, ExpectedReport};

// The captions of the worked example's report, which every other report must repeat.
std::vector<std::wstring> reference_captions;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const Bytes example = WorkedExampleBitmap();
    reference_captions = CheckReport(kRules, example.data(), example.size());
    // The values are checked above; these pin down how caption and value join.
    Require(reference_captions.size() == 23, "the worked example is not reported");
    Require(reference_captions[0] == L"ファイルヘッダーのサイズ", "line 1 of the worked example");
    Require(reference_captions[2] == L"ファイルタイプ:0x", "line 3 of the worked example");
    Require(reference_captions[11] == L"プレーンの数ですが１でなくてはいけません:",
            "line 12 of the worked example");
    Require(reference_captions[18] == L"ビットマップを表示するために必要な色インデックスの数: ",
            "line 19 of the worked example");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t count) {
    const std::vector<std::wstring> captions = CheckReport(kRules, bytes, count);
    Require(captions.empty() || captions == reference_captions, "a caption differs");
    return 0;
}
