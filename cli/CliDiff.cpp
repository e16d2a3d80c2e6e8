/*
 * Compares two result files of one kind and writes their differences as CSV into a partial file.
 * With -o, that file is renamed over the target once it has been closed. Without -o, it is written
 * in the temporary folder, copied to out and then removed. Every failure writes one line to err
 * and returns the refusal code, and each failure after the partial file exists removes it. The
 * exit code tells whether any difference was counted.
 */
#include "cli/CliDiff.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "cli/CliRunner.h"
#include "common/PartialFile.h"
#include "common/PathText.h"
#include "common/ProcessFiles.h"
#include "worker/kinds/ListingKinds.h"
#include "worker/results/ChangeReport.h"

namespace {

int Refuse(std::ostream& err, const std::string& message) {
  err << "minaseru-cli diff: " << message << std::endl;
  return kExitRefused;
}

}  // namespace

int RunDiff(const std::string& oldPath, const std::string& newPath, const std::optional<std::string>& outputPath,
            std::ostream& out, std::ostream& err, const std::function<void()>& binaryOut) {
  const std::filesystem::path oldFile = PathFromUtf8(oldPath);
  const std::filesystem::path newFile = PathFromUtf8(newPath);
  TResultFile older;
  TResultFile newer;
  std::string why;
  // The short-circuit leaves NEW unopened when OLD fails, so why holds the message of the first
  // file that failed.
  if (!older.Open(oldFile, why) || !newer.Open(newFile, why)) return Refuse(err, why);
  if (older.Kind() != newer.Kind()) {
    return Refuse(err, std::string("OLD と NEW は別の種類の一覧です（") + Listing(older.Kind()).CaptionUtf8 + "、" +
                           Listing(newer.Kind()).CaptionUtf8 + "）。");
  }

  // The diff goes to a new file of its own: beside FILE, renamed to it only
  // once it is whole; without -o in the temporary folder, and copied to
  // standard output only then. Nothing else is emptied or removed.
  std::filesystem::path output;
  std::filesystem::path folder = std::filesystem::temp_directory_path();
  if (outputPath) {
    output = PathFromUtf8(*outputPath);
    // Writing over either input would destroy a file that is still to be read, so an -o naming
    // either of them is refused.
    if (SameFile(output, oldFile) || SameFile(output, newFile)) {
      return Refuse(err, "-o のファイルが比べるファイルと同じです: " + *outputPath);
    }
    std::error_code ec;
    // symlink_status does not follow a link, so a link at the output path is refused rather than
    // written through. A missing path reports not-found through ec instead of throwing, so a new
    // file is accepted.
    const std::filesystem::file_status status = std::filesystem::symlink_status(output, ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
      return Refuse(err,
                    "-o のファイルは通常のファイルではありません（リンク、フォルダー、デバイスなど）: " + *outputPath);
    }
    // A bare file name places the partial file in the current folder, beside its target, so the
    // final rename stays within one folder.
    folder = output.parent_path().empty() ? std::filesystem::path(".") : output.parent_path();
  }
  const std::string name = outputPath ? PathToUtf8(output.filename()) : std::string("minaseru-diff");
  std::filesystem::path partial;
  std::FILE* file = CreatePartialFile(folder, name, partial);
  if (file == nullptr) {
    return Refuse(err, "出力ファイルを作成できません: " + (outputPath ? *outputPath : PathToUtf8(folder)));
  }
  const auto removePartial = [&] {
    std::error_code ec;
    std::filesystem::remove(partial, ec);
  };

  TDiffCounts counts;
  const bool compared = WriteDiffCsv(older, newer, file, counts, why);
  if (!compared) {
    std::fclose(file);
    removePartial();
    return Refuse(err, why);
  }
  if (outputPath) {
    const bool closed = std::fclose(file) == 0;
    // The target is replaced only after fclose succeeds, since a failed close can mean buffered
    // rows never reached the file.
    if (!closed || !ReplaceFileAtomically(partial, output)) {
      removePartial();
      return Refuse(err, "出力ファイルに書き込めませんでした: " + *outputPath);
    }
  } else {
    std::fclose(file);
    std::FILE* diff = OpenFile(partial, "rb");
    if (diff == nullptr) {
      removePartial();
      return Refuse(err, "差分を書き込めませんでした。");
    }
    // binaryOut runs only once a complete diff exists, just before its first byte is copied to
    // out.
    if (binaryOut) binaryOut();
    char buffer[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof(buffer), diff)) > 0) {
      out.write(buffer, static_cast<std::streamsize>(got));
    }
    out.flush();
    std::fclose(diff);
    removePartial();
  }
  err << DiffSummary(counts) << std::endl;
  // Two results with no counted difference give kExitSame even though the CSV was still written.
  return counts.Any() ? kExitDifferent : kExitSame;
}
