#include "worker/SiteCheck.h"

std::string MissingHostKey(OutputKind kind, const TSiteSettings& site) {
  switch (kind) {
    case OutputKind::YamatoCenters:
      if (site.YamatoSearchHost.empty()) return "YamatoSearchHost";
      if (site.YamatoListHost.empty()) return "YamatoListHost";
      return {};
    case OutputKind::YamatoAreaStores:
      return site.YamatoAddressHost.empty() ? "YamatoAddressHost" : "";
    case OutputKind::SagawaBranches:
      return site.SagawaHost.empty() ? "SagawaHost" : "";
  }
  return {};
}

std::vector<std::string> JobHosts(OutputKind kind, const TSiteSettings& site) {
  switch (kind) {
    case OutputKind::YamatoCenters: return {site.YamatoSearchHost, site.YamatoListHost};
    case OutputKind::YamatoAreaStores: return {site.YamatoAddressHost};
    case OutputKind::SagawaBranches: return {site.SagawaHost};
  }
  return {};
}
