#include "cli/CliDiff.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "cli/CliRunner.h"
#include "common/CodePage.h"
#include "common/PathText.h"
#include "worker/kinds/ListingKinds.h"
#include "worker/output/CsvFile.h"
#include "worker/results/ResultDiff.h"

namespace {

int Refuse(std::ostream& err, const std::string& message) {
  err << "minaseru-cli diff: " << message << std::endl;
  return kExitRefused;
}

// Whether a and b name the same existing file.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code ec;
  return std::filesystem::equivalent(a, b, ec) && !ec;
}

}  // namespace

int RunDiff(const std::string& oldPath, const std::string& newPath, const std::optional<std::string>& outputPath,
            std::ostream& out, std::ostream& err, const std::function<void()>& binaryOut) {
  const std::filesystem::path oldFile = PathFromUtf8(oldPath);
  const std::filesystem::path newFile = PathFromUtf8(newPath);
  TResultFile older;
  TResultFile newer;
  std::string why;
  if (!older.Open(oldFile, why) || !newer.Open(newFile, why)) return Refuse(err, why);
  if (older.Kind() != newer.Kind()) {
    return Refuse(err, std::string("OLD と NEW は別の種類の一覧です（") + Listing(older.Kind()).CaptionUtf8 + "、" +
                           Listing(newer.Kind()).CaptionUtf8 + "）。");
  }

  std::ofstream file;
  std::ostream* target = &out;
  if (outputPath) {
    const std::filesystem::path output = PathFromUtf8(*outputPath);
    if (SameFile(output, oldFile) || SameFile(output, newFile)) {
      return Refuse(err, "-o のファイルが比べるファイルと同じです: " + *outputPath);
    }
    file.open(output, std::ios::binary | std::ios::trunc);
    if (!file) return Refuse(err, "出力ファイルを作成できません: " + *outputPath);
    target = &file;
  } else if (binaryOut) {
    binaryOut();
  }

  // The diff speaks NEW's encoding; GeoJSON's text is UTF-8.
  const bool utf8 = newer.Format() != TOutputFormat::Csv;
  const auto write = [&](const std::vector<std::string>& fields) {
    const std::string line = CsvLine(fields);
    *target << (utf8 ? Cp932ToUtf8(line) : line) << "\r\n";
  };
  if (utf8) *target << "\xEF\xBB\xBF";
  write(DiffHeader(newer.Kind()));
  TDiffCounts counts;
  const bool compared = DiffResults(older, newer, write, counts, why);
  target->flush();
  const bool written = static_cast<bool>(*target);
  if (!compared || !written) {
    // No half-written diff is left behind as if it were the answer.
    if (outputPath) {
      file.close();
      std::error_code ec;
      std::filesystem::remove(PathFromUtf8(*outputPath), ec);
    }
    return Refuse(err, compared ? "差分を書き込めませんでした。" : why);
  }
  err << DiffSummary(counts) << std::endl;
  return counts.Any() ? kExitDifferent : kExitSame;
}
