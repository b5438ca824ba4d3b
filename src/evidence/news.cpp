/*
 * Builds one headline search from a molecule and its class expansion, sends it, and reads the RSS
 * answer into article records. enrich_news gets its text from _news_query and passes it to
 * fetch_google_news, which hands the body of a successful answer to _parse_news_feed. A failed
 * fetch and an unreadable feed end the same way: a source entry marked as failed, one printed line
 * and an empty list, so callers have no error to handle.
 */
#include "evidence/news.h"

#include <vector>

#include "core/fetch.h"
#include "core/settings.h"
#include "core/text.h"
#include "platform/unicode.h"
#include "platform/xml.h"

namespace torvane {

// One context term at most joins the molecule, and the mechanism is used when no indication was
// named. "abc" with the indications {"asthma", "copd"} gives "abc asthma".
std::string _news_query(const std::string& molecule, const ClassExpansion& class_expansion) {
  std::vector<std::string> parts = {molecule};
  if (!class_expansion.context_named_indications.empty())
    parts.push_back(class_expansion.context_named_indications.front());
  else
    parts.push_back(class_expansion.context_named_mechanism.value_or(""));
  std::string query;
  for (const auto& part : parts) {
    // An absent mechanism arrives here as empty text; skipping it keeps a stray space out of the
    // query.
    if (part.empty()) continue;
    if (!query.empty()) query += " ";
    query += part;
  }
  return trim(query);
}

NewsRecord enrich_news(Context& ctx, const std::string& molecule, const ClassExpansion& class_expansion, int limit) {
  const std::string query = _news_query(molecule, class_expansion);
  return NewsRecord{query, fetch_google_news(ctx, query, limit)};
}

bool _parse_news_feed(const std::string& body, int limit, std::vector<NewsArticle>& articles, std::string& error) {
  articles.clear();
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
    NewsArticle article{sanitize_utf8(trim(texts[0])), sanitize_utf8(trim(texts[1])), sanitize_utf8(trim(texts[2])),
                        sanitize_utf8(trim(texts[3]))};
    // Dropped items are not replaced by later ones: with a limit of 8 and two of those eight
    // lacking a link, six articles come back.
    if (article.title.empty() || article.link.empty()) continue;
    articles.push_back(std::move(article));
  }
  return true;
}

std::vector<NewsArticle> fetch_google_news(Context& ctx, const std::string& query, int limit) {
  return fetch_google_news(ctx, query, limit, NEWS_REQUEST_TIMEOUT);
}

std::vector<NewsArticle> fetch_google_news(Context& ctx, const std::string& query, int limit, double timeout_s) {
  // A blank query returns before the request is built, so it leaves neither a source entry nor a
  // printed line.
  if (trim(query).empty()) return {};
  HttpRequest request;
  request.url = ctx.bases.news + GOOGLE_NEWS_RSS_PATH;
  request.service = "Google News";
  request.max_body_bytes = NEWS_MAX_ANSWER_BYTES;
  request.params = {{"q", query}, {"hl", "en-US"}, {"gl", "US"}, {"ceid", "US:en"}};
  request.connect_timeout_s = request.data_timeout_s = timeout_s;
  const Result<std::string> feed = fetch_text(ctx, request);

  std::string error;
  std::vector<NewsArticle> articles;
  // The feed has no total: the Sources section lists the newest headlines it shows.
  SourceQuery asked = source_query("Google News", "headlines for \"" + query + "\"", ctx.clock.local_now());
  // Built from the default bases rather than ctx.bases, so the address shown stays the default one
  // even when the run is pointed at another host.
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
  return {};
}

}  // namespace torvane
