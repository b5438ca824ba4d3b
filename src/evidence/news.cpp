#include "evidence/news.h"

#include <vector>

#include "core/fetch.h"
#include "core/settings.h"
#include "core/text.h"
#include "platform/unicode.h"
#include "platform/xml.h"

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

bool _parse_news_feed(const std::string& body, int limit, Json& articles, std::string& error) {
  articles = Json::array();
  // The cut to `limit` items happens while reading, before the title/link filter below.
  const XmlElementTexts items = xml_element_texts(body, "item", {"title", "link", "source", "pubDate"}, limit);
  if (!items.ok) {
    error = items.error;
    return false;
  }
  // Well-formed XML that is no feed (an error page, another format) is a failure, not "no news":
  // a feed without items still has its channel.
  if (items.rows.empty() && xml_element_texts(body, "channel", {}, 1).rows.empty()) {
    error = "the answer is not an RSS feed (its root element is <" + items.root + ">)";
    return false;
  }
  for (const auto& texts : items.rows) {
    Json article{{"title", sanitize_utf8(trim(texts[0]))},
                 {"link", sanitize_utf8(trim(texts[1]))},
                 {"source", sanitize_utf8(trim(texts[2]))},
                 {"published", sanitize_utf8(trim(texts[3]))}};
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
  request.service = "Google News";
  request.max_body_bytes = NEWS_MAX_ANSWER_BYTES;
  request.params = {{"q", query}, {"hl", "en-US"}, {"gl", "US"}, {"ceid", "US:en"}};
  request.connect_timeout_s = request.data_timeout_s = timeout_s;
  const Result<std::string> feed = fetch_text(ctx, request);

  std::string error;
  Json articles = Json::array();
  // The feed has no total: the Sources section lists the newest headlines it shows.
  SourceQuery asked = source_query("Google News", "headlines for \"" + query + "\"", ctx.clock.local_now());
  asked.public_url = public_query_url(ServiceBases{}.news, GOOGLE_NEWS_RSS_PATH, request.params);
  if (!feed) {
    error = feed.failure().text;
  } else if (_parse_news_feed(*feed, limit, articles, error)) {
    asked.shown = static_cast<long long>(articles.size());
    note_source_query(ctx.source_log, std::move(asked));
    return articles;
  }
  asked.failure = "Google News did not answer";
  note_source_query(ctx.source_log, std::move(asked));
  ctx.out.line(printable("  [Google News fetch skipped: " + error + "]"));
  return Json::array();
}

}  // namespace torvane
