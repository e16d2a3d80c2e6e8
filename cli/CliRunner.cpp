#include "cli/CliRunner.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include "areadb/AreaDb.h"
#include "areadb/AreaList.h"
#include "areadb/Maintenance.h"
#include "cli/CliDiff.h"
#include "cli/CliJobEvents.h"
#include "cli/CliMaintenanceHost.h"
#include "cli/CliSiteCheck.h"
#include "common/AppDir.h"
#include "common/CodePage.h"
#include "common/DataFolders.h"
#include "common/PathText.h"
#include "common/ScratchFile.h"
#include "common/SiteSettings.h"
#include "common/Version.h"
#include "worker/FetchJob.h"
#include "worker/JobCheckpoint.h"
#include "worker/ListingKinds.h"
#include "worker/OutputFormat.h"
#include "worker/RunRules.h"
#include "worker/StartCheck.h"

namespace {

constexpr const char* kUsage =
    "usage: minaseru-cli [--dir DIR] list [--pref PREF]\n"
    "       minaseru-cli [--dir DIR] fetch KIND [--pref PREF] (--all | --area NAME...) [-o FILE] [--resume]\n"
    "                    [--format csv|csv-utf8|geojson]\n"
    "       minaseru-cli diff OLD NEW [-o FILE]\n"
    "       minaseru-cli [--dir DIR] check [KIND...]\n"
    "       minaseru-cli [--dir DIR] update-cities | update-localities | load-city-codes\n"
    "       minaseru-cli --version | --help\n"
    "\n"
    "KIND: centers (ヤマト 宅急便センター), area-stores (ヤマト エリア別直営店一覧),\n"
    "      branches (佐川急便 営業所)\n"
    "--dir DIR   installation folder holding db/ (default: the program's folder when it\n"
    "            holds db/, else the user's folders: ~/.config/minaseru, ~/.local/share/minaseru)\n"
    "--pref PREF a prefecture (default: all prefectures); the area list then holds its cities\n"
    "--all       every item of the area list; --area NAME one item (repeatable)\n"
    "-o FILE     the output file (default: the window's proposed name in the current folder)\n"
    "--resume    go on where an interrupted run of the same job into FILE stopped (FILE.resume)\n"
    "--format    csv (Shift_JIS, the default), csv-utf8 (UTF-8 with BOM) or geojson\n"
    "diff        the offices added, removed and changed from OLD to NEW (results of one kind,\n"
    "            any format) as CSV in NEW's encoding, to FILE or standard output\n"
    "check       reads the first city of 東京都 (area stores: its first locality) of each KIND\n"
    "            (default: every kind) and reports the page marks found and missed and the rows\n"
    "update-cities      rebuilds the cities from the carrier's address-list search\n"
    "update-localities  rebuilds the localities of every city from it\n"
    "load-city-codes    sets the cities' codes from siku.txt of the delivered data (db/)\n"
    "\n"
    "exit status: 0 rows written (or command done, or every kind checked passed),\n"
    "             1 nothing found (check: a kind gave no row or missed a mark), 2 cancelled,\n"
    "             3 site unreachable, 4 refused or usage error;\n"
    "             diff: 0 the same, 1 different, 4 bad input\n";

bool IsMaintenanceCommand(const std::string& command) {
  return command == "update-cities" || command == "update-localities" || command == "load-city-codes";
}

struct TCliOptions {
  std::string Command;
  std::optional<std::string> Dir;
  std::optional<std::string> Kind;
  std::vector<std::string> CheckKinds;
  std::optional<std::string> Pref;
  bool All = false;
  bool Resume = false;
  std::vector<std::string> Areas;
  std::optional<std::string> Output;
  std::optional<std::string> Format;
  std::vector<std::string> Files;  // diff's OLD and NEW
};

// Parses args; false (with a message in error) on a usage error.
bool ParseOptions(const std::vector<std::string>& args, TCliOptions& options, std::string& error) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const auto value = [&](std::optional<std::string>& target) {
      if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return false;
      }
      target = args[++i];
      return true;
    };
    if (arg == "--dir") {
      if (!value(options.Dir)) return false;
    } else if (arg == "--pref") {
      if (!value(options.Pref)) return false;
    } else if (arg == "-o" || arg == "--output") {
      if (!value(options.Output)) return false;
    } else if (arg == "--format") {
      if (!value(options.Format)) return false;
    } else if (arg == "--area") {
      std::optional<std::string> area;
      if (!value(area)) return false;
      options.Areas.push_back(*area);
    } else if (arg == "--all") {
      options.All = true;
    } else if (arg == "--resume") {
      options.Resume = true;
    } else if (!arg.empty() && arg[0] == '-') {
      error = "unknown option " + arg;
      return false;
    } else if (options.Command.empty()) {
      options.Command = arg;
    } else if (options.Command == "fetch" && !options.Kind) {
      options.Kind = arg;
    } else if (options.Command == "diff" && options.Files.size() < 2) {
      options.Files.push_back(arg);
    } else if (options.Command == "check") {
      options.CheckKinds.push_back(arg);
    } else {
      error = "unexpected argument " + arg;
      return false;
    }
  }
  if (options.Command != "list" && options.Command != "fetch" && options.Command != "diff" &&
      options.Command != "check" && !IsMaintenanceCommand(options.Command)) {
    error = options.Command.empty() ? "no command" : "unknown command " + options.Command;
    return false;
  }
  if (options.Command == "list" && (options.Kind || options.All || !options.Areas.empty() || options.Output)) {
    error = "list takes only --pref";
    return false;
  }
  if (IsMaintenanceCommand(options.Command) &&
      (options.Kind || options.Pref || options.All || !options.Areas.empty() || options.Output)) {
    error = options.Command + " takes no options but --dir";
    return false;
  }
  if (options.Format && options.Command != "fetch") {
    error = "--format is an option of fetch";
    return false;
  }
  if (options.Format && !OutputFormatByCliName(*options.Format)) {
    error = "--format is csv, csv-utf8 or geojson: " + *options.Format;
    return false;
  }
  if (options.Command == "diff" && (options.Files.size() != 2 || options.Dir || options.Pref || options.All ||
                                    !options.Areas.empty() || options.Resume)) {
    error = "diff takes OLD NEW and -o FILE";
    return false;
  }
  if (options.Command == "check" &&
      (options.Pref || options.All || options.Resume || !options.Areas.empty() || options.Output)) {
    error = "check takes only KIND names";
    return false;
  }
  if (options.Command == "fetch" && !options.Kind) {
    error = "fetch needs a KIND";
    return false;
  }
  if (options.All && !options.Areas.empty()) {
    error = "--all and --area exclude each other";
    return false;
  }
  return true;
}

// "centers, area-stores, branches".
std::string CliKindNames() {
  std::string names;
  for (const TListingKind& kind : ListingKinds()) names += (names.empty() ? "" : ", ") + std::string(kind.CliName);
  return names;
}

// "  a, b, c" for a list of CP932 items.
std::string ItemsUtf8(const TStringList& items) {
  std::string text;
  for (const std::string& item : items) text += (text.empty() ? "" : ", ") + Cp932ToUtf8(item);
  return text;
}

// The 1-based position of name (UTF-8) among items (CP932), 0 when absent.
int PositionOf(const TStringList& items, const std::string& name) {
  const auto it = std::find(items.begin(), items.end(), Utf8ToCp932(name));
  return it == items.end() ? 0 : static_cast<int>(it - items.begin()) + 1;
}

class TCommand {
 public:
  TCommand(const TCliOptions& options, std::ostream& out, std::ostream& err, const TCliHooks& hooks)
      : options_(options), out_(out), err_(err), hooks_(hooks) {}

  int Run() {
    if (options_.Dir) SetAppDir(PathFromUtf8(*options_.Dir));
    const TDataFolders folders = DataFolders();
    try {
      PrepareDataFolders(folders);
    } catch (const std::runtime_error& e) {
      return Refuse(e.what());
    }
    // Scratch files of jobs and commands that were killed.
    RemoveStaleScratchFiles(folders.Scratch);
    std::error_code ec;
    if (!std::filesystem::is_regular_file(AreaDbPath(), ec)) return Refuse(kMsgDbMissing);
    try {
      TAreaDb db(AreaDbPath());
      if (options_.Command == "list") return List(db);
      if (options_.Command == "fetch") return Fetch(db);
      if (options_.Command == "check") return RunSiteCheck(db, options_.CheckKinds, out_, err_, hooks_);
      return Maintain(db);
    } catch (const TAreaDbError& e) {
      return Refuse(std::string("エリアデータベースを読めません: ") + e.what());
    }
  }

 private:
  int Refuse(const std::string& message) {
    err_ << message << std::endl;
    return kExitRefused;
  }

  // The prefecture list's selected index for --pref (0 without it); -1 and
  // a message when the name is unknown.
  int PrefectureIndex(TAreaDb& db) {
    if (!options_.Pref) return 0;
    const TStringList prefectures = AreaListItems(db, 0);
    const int index = PositionOf(prefectures, *options_.Pref);
    if (index == 0) {
      err_ << "都道府県が見つかりません: " << *options_.Pref
           << "\n次のいずれかを指定してください: " << ItemsUtf8(prefectures) << std::endl;
      return -1;
    }
    return index;
  }

  int List(TAreaDb& db) {
    const int index = PrefectureIndex(db);
    if (index < 0) return kExitRefused;
    for (const std::string& item : AreaListItems(db, index)) out_ << Cp932ToUtf8(item) << "\n";
    return kExitRows;
  }

  int Fetch(TAreaDb& db) {
    const TListingKind* kind = ListingByCliName(*options_.Kind);
    if (kind == nullptr) return Refuse("KIND は " + CliKindNames() + " のいずれかです: " + *options_.Kind);
    const int index = PrefectureIndex(db);
    if (index < 0) return kExitRefused;

    TAreaChoice choice;
    choice.Shape = kind->Shape;
    choice.SelectedIndex = index;
    choice.SelectedText = index > 0 ? Utf8ToCp932(*options_.Pref) : Utf8ToCp932("（全都道府県）");
    const TStringList items = AreaListItems(db, index);
    choice.Checked.assign(items.size(), options_.All);
    for (const std::string& area : options_.Areas) {
      const int position = PositionOf(items, area);
      if (position == 0) {
        return Refuse("地域が見つかりません: " + area + "\n次のいずれかを指定してください: " + ItemsUtf8(items));
      }
      choice.Checked[static_cast<std::size_t>(position - 1)] = true;
    }

    // The window's refusals, in its order.
    TStartChoice start;
    start.Kind = kind->Kind;
    start.PrefectureIndex = index;
    start.AnyChecked = std::find(choice.Checked.begin(), choice.Checked.end(), true) != choice.Checked.end();
    start.Hour = hooks_.CurrentHour ? hooks_.CurrentHour() : -1;
    start.AreasBusy = AreaDbBusy(db);
    start.SiteLoaded = LoadSiteSettings(SiteSettingsPath(), start.Site, start.SiteError);
    const std::string refusal = StartRefusal(start);
    if (!refusal.empty()) return Refuse(refusal);

    const TOutputFormat format = options_.Format ? OutputFormatByCliName(*options_.Format)->Format : TOutputFormat::Csv;
    std::filesystem::path named =
        options_.Output ? PathFromUtf8(*options_.Output)
                        : PathFromUtf8(DefaultOutputFileName(kind->Kind, index > 0 ? *options_.Pref : ""));
    if (!options_.Output) named.replace_extension(FormatInfo(format).Extension);
    const std::filesystem::path output = WithFormatExtension(std::filesystem::absolute(named), format);
    TJobRequest request;
    request.Kind = kind->Kind;
    request.OutputPath = output;
    request.Format = format;
    request.Site = start.Site;
    request.PauseMs = RequestPauseMs(kind->Kind, start.Site);
    request.ScratchFolder = DataFolders().Scratch;
    try {
      request.Items = BuildWorkItems(db, choice);
    } catch (const TAreaDbError& e) {
      err_ << "処理を続けられませんでした: " << e.what() << std::endl;
      return kExitRefused;
    }
    if (const int refused = TakeCheckpoint(request); refused != 0) return refused;
    if (!request.Resume) {
      switch (ClearOutputPath(output)) {
        case TOutputClear::IsFolder:
          return Refuse(OutputIsFolderMessage(output));
        case TOutputClear::InUse:
          return Refuse(kMsgFileInUse);
        case TOutputClear::Ready:
          break;
      }
      if (!std::ofstream(output, std::ios::binary))
        return Refuse("出力ファイルを作成できません: " + PathToUtf8(output));
    }
    SayIfPauseRaised(start.Site, request.PauseMs);
    TCliJobEvents events(err_, hooks_.ErrIsTerminal);
    TFetchJob job(std::move(request), events);
    job.Start();
    const bool stopped = events.WaitUntilFinished(job, hooks_.StopRequested);
    job.Wait();
    return Report(events, output, stopped);
  }

  int Maintain(TAreaDb& db) {
    TSiteSettings site;
    if (options_.Command != "load-city-codes") {
      std::string siteError;
      if (!LoadSiteSettings(SiteSettingsPath(), site, siteError)) return Refuse(siteError);
      if (site.YamatoAddressHost.empty()) return Refuse(SiteHostMissingMessage("YamatoAddressHost"));
      SayIfPauseRaised(site, EffectivePauseMs(site, {site.YamatoAddressHost}));
    }
    TCliMaintenanceHost host(out_, err_, hooks_.ErrIsTerminal, hooks_.CurrentHour);
    host.StopFlag = hooks_.StopRequested;
    std::string error;
    TMaintenanceResult result = TMaintenanceResult::Failed;
    if (options_.Command == "update-cities") {
      result = UpdateCities(db, site, host, error);
    } else if (options_.Command == "update-localities") {
      result = UpdateLocalities(db, site, host, error);
    } else {
      result = LoadCityCodes(db, host, error);
    }
    switch (result) {
      case TMaintenanceResult::Done:
        return kExitRows;
      case TMaintenanceResult::SiteUnreachable:
        err_ << MaintenanceMessage(result, error) << std::endl;
        return kExitSiteUnreachable;
      case TMaintenanceResult::Stopped:
        err_ << MaintenanceMessage(result, error) << std::endl;
        return kExitCancelled;
      case TMaintenanceResult::Busy:
      case TMaintenanceResult::MaintenanceHours:
      case TMaintenanceResult::Failed:
        break;
    }
    return Refuse(MaintenanceMessage(result, error));
  }

  // With --resume, a checkpoint beside the output that fits the request
  // becomes its starting point; one that does not fit refuses the command.
  // Without it, a checkpoint is named and the job starts afresh. 0, or the
  // exit status of a refusal.
  int TakeCheckpoint(TJobRequest& request) {
    const std::filesystem::path path = CheckpointPath(request.OutputPath);
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
      if (options_.Resume) err_ << "中断した取得の情報がないため、最初から取得します。" << std::endl;
      return 0;
    }
    if (!options_.Resume) {
      err_ << "前回中断した取得の続きがあります（" << PathToUtf8(path)
           << "）。続きから取得するには --resume を付けてください。最初から取得します。" << std::endl;
      return 0;
    }
    TJobCheckpoint checkpoint;
    std::string why;
    if (!ReadCheckpoint(path, checkpoint, why) ||
        !CheckpointFits(checkpoint, request.Kind, request.Format, request.Items, request.Site, request.OutputPath,
                        why)) {
      return Refuse("続きから取得できません: " + why + "\n最初から取得するには --resume を付けずに実行してください。");
    }
    err_ << checkpoint.NextItem + 1 << " 件目から続けます（それまでの " << checkpoint.Rows << " 件はそのまま）。"
         << std::endl;
    request.Resume = std::move(checkpoint);
    return 0;
  }

  // A pause below the floor is kept for the test and demo sites only.
  void SayIfPauseRaised(const TSiteSettings& site, int pauseMs) {
    if (pauseMs != site.PauseMs) err_ << PauseRaisedMessage(site.PauseMs) << std::endl;
  }

  int Report(const TCliJobEvents& events, const std::filesystem::path& output, bool stopped) {
    const int result = events.Outcome.Result;
    if (result == kJobResultOutputFailed || result == kJobResultFailed) {
      err_ << (result == kJobResultOutputFailed ? "出力ファイルに書き込めませんでした: "
                                                : "処理を続けられませんでした: ")
           << events.Outcome.Error << std::endl;
      return kExitRefused;
    }
    out_ << PathToUtf8(output) << "\n" << events.Outcome.Rows << " 件" << std::endl;
    if (stopped) {
      err_ << "取得処理を中断しました。" << std::endl;
      return kExitCancelled;
    }
    if (result == kJobResultSiteUnreachable) {
      err_ << kMsgSiteUnreachable << std::endl;
      return kExitSiteUnreachable;
    }
    if (result == kJobResultNone) {
      err_ << kMsgNothingFound << std::endl;
      return kExitNothingFound;
    }
    return kExitRows;
  }

  const TCliOptions& options_;
  std::ostream& out_;
  std::ostream& err_;
  const TCliHooks& hooks_;
};

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, const TCliHooks& hooks) {
  if (std::find(args.begin(), args.end(), "--help") != args.end() ||
      std::find(args.begin(), args.end(), "-h") != args.end()) {
    out << kUsage;
    return kExitRows;
  }
  if (std::find(args.begin(), args.end(), "--version") != args.end()) {
    out << "minaseru-cli " << kMinaseruVersion << "\n";
    return kExitRows;
  }
  TCliOptions options;
  std::string error;
  if (!ParseOptions(args, options, error)) {
    err << "minaseru-cli: " << error << "\n" << kUsage;
    return kExitRefused;
  }
  // diff reads only its two files: no installation needed.
  if (options.Command == "diff")
    return RunDiff(options.Files[0], options.Files[1], options.Output, out, err, hooks.BinaryOut);
  return TCommand(options, out, err, hooks).Run();
}
