#include "evidence/news.h"

namespace torvane {

// Placeholders until the news feed lands.
Json enrich_news(Context&, const std::string& molecule, const Json&, int) {
  return Json{{"query", molecule}, {"articles", Json::array()}};
}
Json fetch_google_news(Context&, const std::string&, int) { return Json::array(); }

}  // namespace torvane
