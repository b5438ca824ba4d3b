#include "evidence/news.h"

#include <pugixml.hpp>

#include <vector>

#include "agent/report_utils.h"
#include "platform/unicode.h"

namespace torvane {

std::string _news_query(const std::string& molecule, const Json& class_expansion) {
  std::vector<std::string> parts = {molecule};
  const Json indications = list_member(class_expansion, "context_named_indications");
  if (!indications.empty()) {
    if (indications.front().is_string()) parts.push_back(indications.front().get<std::string>());
  } else {
    parts.push_back(string_member(class_expansion, "context_named_mechanism"));
  }
  std::string query;
  for (const auto& part : parts) {
    if (part.empty()) continue;
    if (!query.empty()) query += " ";
    query += part;
  }
  return trim(query);
}

Json enrich_news(Context& ctx, const std::string& molecule, const Json& class_expansion, int limit) {
  const std::string query = _news_query(molecule, class_expansion);
  return Json{{"query", query}, {"articles", fetch_google_news(ctx, query, limit)}};
}

namespace {

std::string child_text(const pugi::xml_node& item, const char* name) {
  return sanitize_utf8(trim(item.child(name).text().get()));
}

}  // namespace

bool _parse_news_feed(const std::string& body, int limit, Json& articles, std::string& error) {
  articles = Json::array();
  pugi::xml_document doc;
  // pugixml never expands entities declared in a DTD; parsing the DOCTYPE as a node lets us refuse
  // such documents outright instead of passing unexpanded references on as headline text.
  const unsigned options = pugi::parse_default | pugi::parse_doctype;
  const pugi::xml_parse_result parsed = doc.load_buffer(body.data(), body.size(), options);
  if (!parsed) {
    error = std::string("malformed XML: ") + parsed.description() + " at offset " + std::to_string(parsed.offset);
    return false;
  }
  for (pugi::xml_node child = doc.first_child(); child; child = child.next_sibling()) {
    if (child.type() == pugi::node_doctype) {
      error = "document type declarations are not accepted";
      return false;
    }
  }
  std::vector<pugi::xml_node> items;
  // Document order, any depth, stopping once the limit is reached (the cut comes before the filter).
  std::vector<pugi::xml_node> stack;
  for (pugi::xml_node child = doc.last_child(); child; child = child.previous_sibling()) stack.push_back(child);
  while (!stack.empty() && static_cast<int>(items.size()) < limit) {
    pugi::xml_node node = stack.back();
    stack.pop_back();
    if (node.type() != pugi::node_element) continue;
    if (std::string_view(node.name()) == "item") items.push_back(node);
    for (pugi::xml_node child = node.last_child(); child; child = child.previous_sibling()) stack.push_back(child);
  }
  for (const auto& item : items) {
    Json article{{"title", child_text(item, "title")},
                 {"link", child_text(item, "link")},
                 {"source", child_text(item, "source")},
                 {"published", child_text(item, "pubDate")}};
    if (article["title"].get<std::string>().empty() || article["link"].get<std::string>().empty()) continue;
    articles.push_back(std::move(article));
  }
  return true;
}

Json fetch_google_news(Context& ctx, const std::string& query, int limit) {
  return fetch_google_news(ctx, query, limit, NEWS_REQUEST_TIMEOUT);
}

Json fetch_google_news(Context& ctx, const std::string& query, int limit, double timeout_s) {
  if (trim(query).empty()) return Json::array();
  HttpRequest request;
  request.url = ctx.bases.news + GOOGLE_NEWS_RSS_PATH;
  request.params = {{"q", query}, {"hl", "en-US"}, {"gl", "US"}, {"ceid", "US:en"}};
  request.connect_timeout_s = request.data_timeout_s = timeout_s;
  const HttpResponse response = ctx.http.send(request);

  std::string error;
  Json articles = Json::array();
  if (!response.answered()) {
    error = response.error_text;
  } else if (response.status >= 400) {
    error = std::to_string(response.status) + " " + response.reason + " for url: " + response.url;
  } else if (_parse_news_feed(response.body, limit, articles, error)) {
    return articles;
  }
  ctx.out.line("  [Google News fetch skipped: " + error + "]");
  return Json::array();
}

}  // namespace torvane
