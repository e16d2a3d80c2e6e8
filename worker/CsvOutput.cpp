#include "worker/CsvOutput.h"

#include <initializer_list>

#include "common/CodePage.h"

std::string CsvLine(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += '"';
    // '"' (0x22) is never the second byte of a CP932 character, so a byte
    // scan is exact here.
    for (char c : fields[i]) {
      if (c == '"') line += '"';
      line += c;
    }
    line += '"';
  }
  return line;
}

namespace {

std::string HeaderFromUtf8(std::initializer_list<const char*> names) {
  std::vector<std::string> fields;
  for (const char* name : names) fields.push_back(Utf8ToCp932(name));
  return CsvLine(fields);
}

}  // namespace

const std::string& CsvHeaderLine(OutputKind kind) {
  // The parentheses are full-width; "24", "ID", "FAX" and "URL" are ASCII.
  static const std::string kYamatoCenters = HeaderFromUtf8({
      "ID", "名称", "営業所名", "営業所コード", "郵便番号", "住所", "営業時間", "当日発送締切時間",
      "サービス", "問い合わせ連絡先名称", "問い合わせ電話番号", "問い合わせFAX番号",
      "問い合わせ電話受付時間", "緯度（世界測地系）", "経度（世界測地系）", "詳細ページURL"});
  static const std::string kYamatoAreaStores = HeaderFromUtf8({
      "エリア名", "字・丁目名", "宅急便センターコード", "宅急便センター名", "郵便番号", "住所",
      "担当直通携帯番号", "営業時間（平日）", "営業時間（土曜）", "営業時間（日曜）",
      "当日発送締切時間（平日）", "当日発送締切時間（土曜）", "当日発送締切時間（日曜）",
      "お客様駐車場有無", "24時間営業有無", "詳細ページURL"});
  static const std::string kSagawaBranches = HeaderFromUtf8({
      "営業所コード", "営業所名称", "営業所種類", "営業所番号", "ご利用可能サービス", "郵便番号",
      "住所", "お荷物お持ち込み受付時間", "飛脚クール便お持ち込み受付時間",
      "営業所受取サービス受付時間", "お問い合わせ電話番号", "FAX番号", "集荷専用電話番号",
      "担当集配地域", "備考", "緯度（世界測地系）", "経度（世界測地系）", "詳細ページURL"});
  switch (kind) {
    case OutputKind::YamatoAreaStores: return kYamatoAreaStores;
    case OutputKind::SagawaBranches: return kSagawaBranches;
    case OutputKind::YamatoCenters: break;
  }
  return kYamatoCenters;
}

TCsvFile::~TCsvFile() { Close(); }

bool TCsvFile::Open(const std::filesystem::path& path) {
  Close();
#if defined(_WIN32)
  file_ = _wfopen(path.c_str(), L"wb");
#else
  file_ = std::fopen(path.c_str(), "wb");
#endif
  return file_ != nullptr;
}

bool TCsvFile::WriteLine(std::string_view text) {
  if (file_ == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file_) == text.size() &&
                       std::fwrite("\r\n", 1, 2, file_) == 2;
  return std::fflush(file_) == 0 && written;
}

bool TCsvFile::Close() {
  if (file_ == nullptr) return true;
  const bool ok = std::fclose(file_) == 0;
  file_ = nullptr;
  return ok;
}
