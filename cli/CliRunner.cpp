#include "cli/CliRunner.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <system_error>

#include <CLI/CLI.hpp>

#include "areadb/AreaDb.h"
#include "areadb/AreaList.h"
#include "areadb/Maintenance.h"
#include "cli/CliDiff.h"
#include "cli/CliJobEvents.h"
#include "cli/CliMaintenanceHost.h"
#include "cli/CliMap.h"
#include "cli/CliSiteCheck.h"
#include "common/AppDir.h"
#include "common/CodePage.h"
#include "common/DataFolders.h"
#include "common/PathText.h"
#include "common/ProcessFiles.h"
#include "common/ScratchFile.h"
#include "common/SiteSettings.h"
#include "common/Version.h"
#include "worker/job/FetchJob.h"
#include "worker/job/JobCheckpoint.h"
#include "worker/job/JobStart.h"
#include "worker/kinds/ListingKinds.h"
#include "worker/output/OutputFormat.h"

namespace {

// Where an installed program keeps the user's files.
#if defined(_WIN32)
constexpr const char* kUserFoldersHelp = "%APPDATA%\\Minaseru, %LOCALAPPDATA%\\Minaseru";
#else
constexpr const char* kUserFoldersHelp = "~/.config/minaseru, ~/.local/share/minaseru";
#endif

// The help's footers; CLI11 writes the rest of it from the command table.
constexpr const char* kKinds =
    "KIND: centers (ヤマト 宅急便センター), area-stores (ヤマト エリア別直営店一覧),\n"
    "      branches (佐川急便 営業所)\n";
constexpr const char* kExitStatus =
    "exit status: 0 rows written (or command done, or every kind checked passed),\n"
    "             1 nothing found (check: a kind gave no row or missed a mark), 2 cancelled,\n"
    "             3 site unreachable, 4 refused or usage error;\n"
    "             diff: 0 the same, 1 different, 4 bad input;\n"
    "             map: 0 page written, 4 bad input\n";
constexpr const char* kFetchExitStatus =
    "exit status: 0 rows written, 1 nothing found, 2 cancelled, 3 site unreachable,\n"
    "             4 refused or usage error\n";
constexpr const char* kCheckExitStatus =
    "exit status: 0 every kind checked passed, 1 a kind gave no row or missed a mark,\n"
    "             2 cancelled, 3 site unreachable, 4 refused or usage error\n";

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
  std::string Old;  // diff's files
  std::string New;
  std::string Result;  // map's files
  std::optional<std::string> Centers;
};

// "centers, area-stores, branches".
std::string CliKindNames() {
  std::string names;
  for (const TListingKindInfo& kind : ListingKinds()) names += (names.empty() ? "" : ", ") + std::string(kind.CliName);
  return names;
}

// The command table: each command owns its options, so an option given to a
// command that lacks it is a usage error, and the help is written from it.
void DescribeCommands(CLI::App& app, TCliOptions& options) {
  app.name("minaseru-cli");
  app.description("Saves the office listings of Yamato Transport and Sagawa Express as one file.");
  app.footer(std::string(kKinds) + "\n'minaseru-cli COMMAND --help' shows the options of COMMAND.\n\n" + kExitStatus);
  app.get_formatter()->label("Usage", "usage");
  app.get_formatter()->label("SUBCOMMAND", "COMMAND");
  app.get_formatter()->label("Positionals", "Arguments");
  app.get_formatter()->column_width(22);
  // Settings the commands inherit. An argument beginning with "/" is a
  // path, never an option, on Windows too.
  app.allow_windows_style_options(false);
  // --dir and --version may follow the command.
  app.fallthrough();
  app.group("Commands");
  app.require_subcommand(1);
  app.set_help_flag("-h,--help", "prints this help and exits");
  app.set_version_flag("--version", std::string("minaseru-cli ") + kMinaseruVersion, "prints the version and exits");
  CLI::Option* dir = app.add_option("--dir", options.Dir,
                                    std::string("the installation folder holding db/ (default: the\n"
                                                "program's folder when it holds a writable db/, else\n"
                                                "the user's folders: ") +
                                        kUserFoldersHelp + ")");
  dir->type_name("DIR");

  // The kinds as the table of listings names them.
  const CLI::Validator kind(
      [](std::string& name) {
        return ListingByCliName(name) != nullptr ? std::string() : name + " is none of " + CliKindNames();
      },
      "");
  const auto pref = [&options](CLI::App* command) {
    command
        ->add_option("--pref", options.Pref,
                     "a prefecture (default: all prefectures); the area\n"
                     "list then holds its cities")
        ->type_name("PREF");
  };

  CLI::App* list = app.add_subcommand("list", "prints the area list: the prefectures, or the cities\nof PREF");
  list->footer("exit status: 0 listed, 4 refused or usage error\n");
  pref(list);

  CLI::App* fetch = app.add_subcommand("fetch", "saves one listing of the checked areas into FILE");
  fetch->footer(std::string(kKinds) + "\n" + kFetchExitStatus);
  fetch->add_option("KIND", options.Kind, "the listing")->required()->type_name("")->check(kind);
  pref(fetch);
  CLI::Option* all = fetch->add_flag("--all", options.All, "every item of the area list");
  // One name per --area, so that "--area A KIND" cannot take KIND for a name.
  CLI::Option* area =
      fetch->add_option("--area", options.Areas, "one item of the area list (repeatable)")->allow_extra_args(false);
  area->type_name("NAME");
  all->excludes(area);
  fetch
      ->add_option("-o,--output", options.Output,
                   "the output file (default: the window's proposed name\n"
                   "in the current folder)")
      ->type_name("FILE");
  fetch->add_flag("--resume", options.Resume,
                  "go on where an interrupted run of the same job into\n"
                  "FILE stopped (FILE.resume)");
  std::vector<std::string> formats;
  for (const TOutputFormatInfo& format : OutputFormats()) formats.emplace_back(format.CliName);
  fetch
      ->add_option("--format", options.Format,
                   "csv (Shift_JIS, the default), csv-utf8 (UTF-8 with\n"
                   "BOM) or geojson")
      ->type_name("FORMAT")
      ->check(CLI::IsMember(formats).description(""));

  CLI::App* diff = app.add_subcommand("diff",
                                      "the offices added, removed and changed from OLD to\n"
                                      "NEW (results of one kind, any format) as CSV in NEW's\n"
                                      "encoding, to FILE or standard output; needs no\n"
                                      "installation folder");
  diff->footer("exit status: 0 the same, 1 different, 4 bad input or usage error\n");
  diff->add_option("OLD", options.Old, "the earlier result")->required()->type_name("");
  diff->add_option("NEW", options.New, "the later result")->required()->type_name("");
  diff->add_option("-o,--output", options.Output, "the output file (default: standard output)")->type_name("FILE");
  diff->excludes(dir);

  CLI::App* map = app.add_subcommand("map",
                                     "writes RESULT (any kind, any format) as one HTML page\n"
                                     "with the offices on a map and a table that filters;\n"
                                     "needs no installation folder");
  map->footer("exit status: 0 page written, 4 bad input or usage error\n");
  map->add_option("RESULT", options.Result, "the result to show")->required()->type_name("");
  map->add_option("-o,--output", options.Output,
                  "the page (default: RESULT's name followed by\n"
                  ".map.html)")
      ->type_name("FILE");
  map->add_option("--centers", options.Centers,
                  "a parcel-center result (centers) that places an\n"
                  "area-store result's localities at their centers")
      ->type_name("CENTERS");
  map->excludes(dir);

  CLI::App* check = app.add_subcommand("check",
                                       "reads the first city of 東京都 (area stores: its first\n"
                                       "locality) of each KIND and reports the page marks\n"
                                       "found and missed and the rows");
  check->footer(std::string(kKinds) + "\n" + kCheckExitStatus);
  check->add_option("KIND", options.CheckKinds, "the listings (default: every kind)")->type_name("")->check(kind);

  const char* const maintenanceExitStatus =
      "exit status: 0 done, 2 cancelled, 3 site unreachable, 4 refused or usage error\n";
  app.add_subcommand("update-cities", "rebuilds the cities from the carrier's address-list\nsearch")
      ->footer(maintenanceExitStatus);
  CLI::App* localities = app.add_subcommand("update-localities",
                                            "rebuilds the localities of every city from it; with\n"
                                            "--pref, fetches those of PREF's cities (or of the\n"
                                            "--area cities) only and keeps the rest");
  localities->footer(maintenanceExitStatus);
  localities
      ->add_option("--pref", options.Pref,
                   "only the cities of this prefecture (default: every\n"
                   "city, the whole rebuild)")
      ->type_name("PREF");
  CLI::Option* localityArea =
      localities->add_option("--area", options.Areas, "one city of PREF (repeatable)")->allow_extra_args(false);
  localityArea->type_name("CITY");
  localityArea->needs(localities->get_option("--pref"));
  app.add_subcommand("load-city-codes", "sets the cities' codes from siku.txt of the\ndelivered data (db/)")
      ->footer(maintenanceExitStatus);
}

// The reason of a usage error: CLI11's, but the arguments it did not expect
// in the order given (2.1.2 lists them last first), and a first word that is
// no command named as such.
std::string UsageReason(const CLI::App& app, const CLI::ParseError& error) {
  const std::vector<std::string> unexpected = app.remaining(true);
  if (app.get_subcommands().empty() && !unexpected.empty() && unexpected.front().rfind('-', 0) != 0)
    return "unknown command " + unexpected.front();
  if (dynamic_cast<const CLI::ExtrasError*>(&error) == nullptr || unexpected.empty()) return error.what();
  std::string reason =
      unexpected.size() > 1 ? "The following arguments were not expected:" : "The following argument was not expected:";
  for (const std::string& arg : unexpected) reason += " " + arg;
  return reason;
}

// word as one word of a command line: as it is when it holds only letters,
// digits and the marks paths use, else in double quotes (which POSIX shells
// and the Windows console both take).
std::string ShellWord(const std::string& word) {
  const bool plain = !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b >= 0x80 || std::isalnum(b) || std::strchr("-_./:=+,@%\\", c) != nullptr;
  });
  if (plain) return word;
  std::string quoted = "\"";
  for (char c : word) {
    if (c == '"' || c == '$' || c == '`') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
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

  // Checks the --area items of the area list of prefecture index in checked
  // (one flag per item); false, with a message, for a name not in the list.
  bool CheckAreas(TAreaDb& db, int index, std::vector<bool>& checked) {
    const TStringList items = AreaListItems(db, index);
    checked.resize(items.size(), false);
    for (const std::string& area : options_.Areas) {
      const int position = PositionOf(items, area);
      if (position == 0) {
        Refuse("地域が見つかりません: " + area + "\n次のいずれかを指定してください: " + ItemsUtf8(items));
        return false;
      }
      checked[static_cast<std::size_t>(position - 1)] = true;
    }
    return true;
  }

  // The refusal of an area-store job over cities without localities: their
  // names and the command that fetches them (for many, all of PREF's).
  std::string MissingLocalitiesMessage(const std::vector<TCityRef>& missing) const {
    constexpr std::size_t kNamedCities = 5;
    std::string command = "minaseru-cli";
    if (options_.Dir) command += " --dir " + ShellWord(*options_.Dir);
    command += " update-localities --pref " + ShellWord(*options_.Pref);
    if (missing.size() <= kNamedCities) {
      for (const TCityRef& city : missing) command += " --area " + ShellWord(city.NameUtf8);
    }
    return CityNamesText(missing, kNamedCities) + " の字・丁目がエリアデータベースにありません。\n" +
           "次のコマンドで取得できます: " + command;
  }

  int List(TAreaDb& db) {
    const int index = PrefectureIndex(db);
    if (index < 0) return kExitRefused;
    for (const std::string& item : AreaListItems(db, index)) out_ << Cp932ToUtf8(item) << "\n";
    return kExitRows;
  }

  int Fetch(TAreaDb& db) {
    // The command table let only known kinds through.
    const TListingKindInfo* kind = ListingByCliName(*options_.Kind);
    const int index = PrefectureIndex(db);
    if (index < 0) return kExitRefused;

    TAreaChoice choice;
    choice.Shape = kind->Shape;
    choice.SelectedIndex = index;
    choice.SelectedText = index > 0 ? Utf8ToCp932(*options_.Pref) : Utf8ToCp932("（全都道府県）");
    choice.Checked.assign(AreaListItems(db, index).size(), options_.All);
    if (!CheckAreas(db, index, choice.Checked)) return kExitRefused;

    // The window's refusals, in its order.
    TStartChoice start;
    start.Kind = kind->Kind;
    start.PrefectureIndex = index;
    start.AnyChecked = std::find(choice.Checked.begin(), choice.Checked.end(), true) != choice.Checked.end();
    start.Hour = hooks_.CurrentHour ? hooks_.CurrentHour() : -1;
    start.AreasBusy = AreaDbBusy(db);
    ReadStartSettings(start);
    const std::string refusal = StartRefusal(start);
    if (!refusal.empty()) return Refuse(refusal);
    // A city without localities would drop out of the work list unseen.
    if (kind->Shape == TWorkItemShape::Localities) {
      if (const std::vector<TCityRef> missing = CitiesWithoutLocalities(db, choice); !missing.empty()) {
        return Refuse(MissingLocalitiesMessage(missing));
      }
    }

    const TOutputFormat format = options_.Format ? OutputFormatByCliName(*options_.Format)->Format : TOutputFormat::Csv;
    std::filesystem::path named =
        options_.Output ? PathFromUtf8(*options_.Output)
                        : PathFromUtf8(DefaultOutputFileName(kind->Kind, index > 0 ? *options_.Pref : ""));
    if (!options_.Output) named.replace_extension(FormatInfo(format).Extension);
    const std::filesystem::path output = WithFormatExtension(std::filesystem::absolute(named), format);
    std::vector<TWorkItem> workItems;
    try {
      workItems = BuildWorkItems(db, choice);
    } catch (const TAreaDbError& e) {
      err_ << "処理を続けられませんでした: " << e.what() << std::endl;
      return kExitRefused;
    }
    TJobRequest request = MakeJobRequest(start, output, format, std::move(workItems));
    // One job per file, also across processes: refused before anything of
    // the other job's is touched.
    if (const std::string refused = ClaimOutput(request); !refused.empty()) return Refuse(refused);
    // A refusal from here on leaves no log the claim made.
    if (const int refused = TakeCheckpoint(request); refused != 0) {
      request.Log->Abandon();
      return refused;
    }
    if (!request.Resume) {
      if (const std::string refused = ClearOutput(request); !refused.empty()) {
        request.Log->Abandon();
        return Refuse(refused);
      }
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
    // update-localities --pref: the cities of PREF (or its --area ones) only.
    std::vector<TCityRef> cities;
    const bool someCities = options_.Command == "update-localities" && options_.Pref;
    if (someCities) {
      const int index = PrefectureIndex(db);
      if (index < 0) return kExitRefused;
      std::vector<bool> checked(AreaListItems(db, index).size(), options_.Areas.empty());
      if (!CheckAreas(db, index, checked)) return kExitRefused;
      const TStringList names = AreaListItems(db, index);
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (checked[i]) cities.push_back({index, static_cast<int>(i + 1), Cp932ToUtf8(names[i])});
      }
    }
    TCliMaintenanceHost host(out_, err_, hooks_.ErrIsTerminal, hooks_.CurrentHour);
    host.StopFlag = hooks_.StopRequested;
    std::string error;
    TMaintenanceResult result = TMaintenanceResult::Failed;
    std::string message;
    if (someCities) {
      const TLocalityFetch fetch = UpdateCityLocalities(db, site, host, cities);
      result = fetch.Result;
      message = LocalityFetchMessage(fetch);
    } else {
      if (options_.Command == "update-cities") {
        result = UpdateCities(db, site, host, error);
      } else if (options_.Command == "update-localities") {
        result = UpdateLocalities(db, site, host, error);
      } else {
        result = LoadCityCodes(db, host, error);
      }
      message = MaintenanceMessage(result, error);
    }
    switch (result) {
      case TMaintenanceResult::Done:
        // What a rebuild left as it was.
        if (!error.empty()) err_ << error << std::endl;
        return kExitRows;
      case TMaintenanceResult::SiteUnreachable:
        err_ << message << std::endl;
        return kExitSiteUnreachable;
      case TMaintenanceResult::Stopped:
        err_ << message << std::endl;
        return kExitCancelled;
      case TMaintenanceResult::Busy:
      case TMaintenanceResult::MaintenanceHours:
      case TMaintenanceResult::Failed:
        break;
    }
    return Refuse(message);
  }

  // With --resume, a checkpoint beside the output that fits the request
  // becomes its starting point; one that does not fit refuses the command.
  // Without it, a checkpoint is named and the job starts afresh. 0, or the
  // exit status of a refusal.
  int TakeCheckpoint(TJobRequest& request) {
    if (const std::string refused = CheckpointNameRefusal(request.OutputPath); !refused.empty()) return Refuse(refused);
    TResumeCheck resume = CheckResume(request);
    if (resume.State == TResumeCheck::TState::None) {
      if (options_.Resume) err_ << "中断した取得の情報がないため、最初から取得します。" << std::endl;
      return 0;
    }
    // A run that finished no item has nothing to go on with: the job starts
    // its file afresh and keeps what was before it.
    if (resume.State == TResumeCheck::TState::Fits && resume.Checkpoint.NextItem == 0) {
      if (options_.Resume) err_ << "前回の取得は最初の地域を終える前に中断したため、最初から取得します。" << std::endl;
      return 0;
    }
    if (!options_.Resume && resume.State == TResumeCheck::TState::DoesNotFit) {
      err_ << "前回中断した取得の情報がありますが、続きからは取得できません: " << resume.Why << "\n最初から取得します。"
           << std::endl;
      return 0;
    }
    if (!options_.Resume) {
      err_ << "前回中断した取得の続きがあります（" << PathToUtf8(CheckpointPath(request.OutputPath))
           << "）。続きから取得するには --resume を付けてください。最初から取得します。" << std::endl;
      return 0;
    }
    if (resume.State == TResumeCheck::TState::DoesNotFit) {
      return Refuse("続きから取得できません: " + resume.Why +
                    "\n最初から取得するには --resume を付けずに実行してください。");
    }
    err_ << resume.Checkpoint.NextItem + 1 << " 件目から続けます（それまでの " << resume.Checkpoint.Rows
         << " 件はそのまま）。" << std::endl;
    request.Resume = std::move(resume.Checkpoint);
    return 0;
  }

  // A pause below the floor is kept for the test and demo sites only.
  void SayIfPauseRaised(const TSiteSettings& site, int pauseMs) {
    if (pauseMs != site.PauseMs) err_ << PauseRaisedMessage(site.PauseMs) << std::endl;
  }

  int Report(const TCliJobEvents& events, const std::filesystem::path& output, bool stopped) {
    const TJobResult result = events.Outcome.Result;
    if (result == TJobResult::OutputFailed || result == TJobResult::Failed) {
      err_ << (result == TJobResult::OutputFailed ? "出力ファイルに書き込めませんでした: "
                                                  : "処理を続けられませんでした: ")
           << events.Outcome.Error << std::endl;
      return kExitRefused;
    }
    out_ << PathToUtf8(output) << "\n" << events.Outcome.Rows << " 件" << std::endl;
    if (!events.Outcome.Changes.empty()) out_ << events.Outcome.Changes << std::endl;
    // A stop that came after the last work item (while the change report
    // was written) leaves a whole result: the job is not taken for stopped.
    if (stopped && !events.Outcome.Completed) {
      err_ << "取得処理を中断しました。" << std::endl;
      return kExitCancelled;
    }
    if (result == TJobResult::SiteUnreachable) {
      err_ << kMsgSiteUnreachable << std::endl;
      return kExitSiteUnreachable;
    }
    if (result == TJobResult::None) {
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
  CLI::App app;
  TCliOptions options;
  DescribeCommands(app, options);
  try {
    // CLI11 takes the arguments last first.
    app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
  } catch (const CLI::CallForHelp&) {
    // The help of the command named, else of minaseru-cli.
    out << app.help();
    return kExitRows;
  } catch (const CLI::CallForVersion& version) {
    out << version.what() << "\n";
    return kExitRows;
  } catch (const CLI::ParseError& error) {
    err << "minaseru-cli: " << UsageReason(app, error) << "\n" << app.help();
    return kExitRefused;
  }
  options.Command = app.get_subcommands().front()->get_name();
  // Whatever goes wrong below ends in a message and a status, never in an
  // abort: a folder that was removed under the command, memory, a bug.
  try {
    // diff and map read only their files: no installation needed.
    if (options.Command == "diff") return RunDiff(options.Old, options.New, options.Output, out, err, hooks.BinaryOut);
    if (options.Command == "map") return RunMap(options.Result, options.Centers, options.Output, out, err);
    return TCommand(options, out, err, hooks).Run();
  } catch (const std::exception& e) {
    err << "minaseru-cli: 処理を続けられませんでした: " << e.what() << std::endl;
  } catch (...) {
    err << "minaseru-cli: 処理を続けられませんでした。" << std::endl;
  }
  return kExitRefused;
}
