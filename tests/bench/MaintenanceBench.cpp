// The locality rebuild (AR2) over 200,000 localities from the test site,
// with no pause: 100 cities of 20 towns of 100 localities each.
//   build/default/tests/bench/minaseru_bench --benchmark_filter=Maintenance

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>

#include "areadb/Maintenance.h"
#include "common/AppDir.h"
#include "common/SiteSettings.h"
#include "testsite/TestSite.h"

namespace {

class TQuietMaintenanceHost : public TMaintenanceHost {
 public:
  void ProgressRange(int) override {}
  int ProgressStep() override { return 0; }
  void ProgressReset() override {}
  void Status(const std::string&) override {}
  void Done() override {}
  void Rejected(const std::string&) override { ++RejectedCount; }
  int CurrentHour() override { return 12; }
  int RejectedCount = 0;
};

void BM_MaintenanceUpdateLocalities200k(benchmark::State& state) {
  TTestSite site;
  site.Server().Get("/sneko2/AddressListSearch", [](const httplib::Request& request, httplib::Response& response) {
    std::string page;
    if (request.has_param("city")) {
      const std::string city = request.get_param_value("city");
      for (int town = 0; town < 20; ++town) {
        page += "<p><a href=\"/sneko2/AddressListSearch?town=" + city + "-" + std::to_string(town) + "\">T" +
                std::to_string(town) + "</a></p>\n";
      }
    } else {
      const std::string town = request.get_param_value("town");
      for (int locality = 0; locality < 100; ++locality) {
        page += "<a href=\"/sneko2/AddressListSearch?ACTID=L&MACHI=" + town + "-" + std::to_string(locality) + "\">" +
                std::to_string(locality) + "</a>\n";
      }
    }
    response.set_content(page, "text/html");
  });
  site.Start();

  const std::filesystem::path dir = std::filesystem::temp_directory_path() / "minaseru-bench-maintenance";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "db");
  SetAppDir(dir);
  {
    TAreaDb db(dir / "db" / "msr_data.db", TAreaDb::TOpen::Create);
    CreateAreaSchema(db);
    TSqlStatement city(db, "INSERT INTO T02_CITY (AreaID, CityID, CityName, CityValue) VALUES (13, ?, ?, ?)");
    for (int c = 1; c <= 100; ++c) {
      city.BindInt(1, c);
      city.BindTextUtf8(2, "City" + std::to_string(c));
      city.BindTextUtf8(3, "city=" + std::to_string(c));
      city.Step();
      city.Reset();
    }
  }
  TSiteSettings settings;
  settings.YamatoAddressHost = site.HostPort();
  settings.PauseMs = 0;

  for (auto _ : state) {
    TAreaDb db(dir / "db" / "msr_data.db");
    TQuietMaintenanceHost host;
    std::string error;
    if (UpdateLocalities(db, settings, host, error) != TMaintenanceResult::Done) state.SkipWithError(error.c_str());
    TSqlStatement count(db, "SELECT COUNT(*) FROM T03_LOCAL");
    count.Step();
    state.counters["localities"] = std::stod(count.ColumnUtf8(0));
  }
  std::filesystem::remove_all(dir);
}

}  // namespace

BENCHMARK(BM_MaintenanceUpdateLocalities200k)->Unit(benchmark::kMillisecond)->Iterations(1);
