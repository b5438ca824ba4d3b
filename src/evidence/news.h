#pragma once
// News headlines from the Google News RSS search.
#include <string>
#include <vector>

#include "core/context.h"
#include "core/profile.h"
#include "platform/json.h"

namespace torvane {

/// Path of the RSS search feed below ctx.bases.news.
inline constexpr const char* GOOGLE_NEWS_RSS_PATH = "/rss/search";
inline constexpr int NEWS_HEADLINE_LIMIT = 8;

/// The headlines for the molecule and what the expansion read from the context.
NewsRecord enrich_news(Context& ctx, const std::string& molecule, const ClassExpansion& class_expansion, int limit = 8);
/// The articles; never fails (one skipped line on any failure).
std::vector<NewsArticle> fetch_google_news(Context& ctx, const std::string& query, int limit = 8);
/// The same with another time limit (seconds) for connecting and for each wait for data.
std::vector<NewsArticle> fetch_google_news(Context& ctx, const std::string& query, int limit, double timeout_s);

/// The query of enrich_news: the molecule and the first named indication, else the named mechanism.
std::string _news_query(const std::string& molecule, const ClassExpansion& class_expansion);
/// The articles of an RSS document: the first `limit` items at any depth, those without title or
/// link dropped. Returns false (and *error) when the text is not acceptable XML; a document type
/// declaration is refused, so no entity is ever expanded.
bool _parse_news_feed(const std::string& body, int limit, std::vector<NewsArticle>& articles, std::string& error);

}  // namespace torvane
