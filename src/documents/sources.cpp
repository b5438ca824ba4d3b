/*
 * Turns what a run recorded about its service requests into the wording of a report's sources: a
 * section body, a short list of lines, a data-sharing statement and a line on who wrote the AI
 * text. Every part first asks whether the profile holds a sources record. With one, services and
 * figures come from the recorded queries, grouped by service and, in the body, by endpoint too.
 * Without one, the services are inferred from the profile, and totals and dates are said to be
 * unrecorded. Nothing is kept between calls.
 */
#include "documents/sources.h"

#include <algorithm>
#include <map>

#include "core/text.h"
#include "documents/figures.h"
#include "documents/lookup_scope.h"
#include "documents/report_sections.h"
#include "platform/unicode.h"
#include "platform/uri.h"

namespace torvane {

namespace {

// The longest query text a Sources entry shows; the address below it holds the whole query.
constexpr size_t QUERY_TEXT_CHARS = 400;

// A count request is known only by this marker in its question text. terms_of splits on the same
// words, so the two must change together.
bool counted(const SourceQuery& query) { return query.query.find(", counted by ") != std::string::npos; }

// Names stay in the order they were first asked, which becomes the order of the headings and of
// the summary lines; a sorted set would lose it.
std::vector<std::string> recorded_services(const SourcesRecord& sources) {
  std::vector<std::string> names;
  for (const SourceQuery& query : sources.queries)
    if (std::find(names.begin(), names.end(), query.source) == names.end()) names.push_back(query.source);
  return names;
}

// A profile saved before its requests were recorded: the services its records come from.
std::vector<std::string> implied_services(const Profile& profile) {
  std::vector<std::string> names = {"openFDA"};
  if (!profile.is_animal()) {
    names.push_back("MyChem.info");
    names.push_back("Medicaid NADAC");
    // A failed lookup still counts as a source because the request was made; in any other state
    // the registry is left out.
    const LookupStatus trials = trials_lookup_status(profile);
    if (trials.state == LookupStatus::State::searched || trials.state == LookupStatus::State::failed)
      names.push_back("ClinicalTrials.gov");
  }
  if (!trim(profile.news.query).empty()) names.push_back("Google News");
  return names;
}

std::string host_shown(const std::string& url) {
  // Falls back to the whole address so that the link text is never cut down to nothing.
  const std::string host = host_of(url);
  return host.empty() ? url : host;
}

// The endpoint a request went to, as a reader names it: the public address's path
// ("drug/event"), else the question itself.
std::string endpoint_of(const SourceQuery& query) {
  std::string path = query.public_url;
  if (const size_t scheme = path.find("://"); scheme != std::string::npos) {
    const size_t slash = path.find('/', scheme + 3);
    path = slash == std::string::npos ? "" : path.substr(slash);
  }
  // The query string must go before the ".json" test, which looks only at the end of the text.
  if (const size_t mark = path.find_first_of("?#"); mark != std::string::npos) path.resize(mark);
  if (path.ends_with(".json")) path.resize(path.size() - 5);
  while (path.starts_with("/")) path.erase(0, 1);
  // With no path left the question itself is the name, so requests with different questions are
  // listed as separate endpoints.
  return path.empty() ? truncate(clean_text(query.query), QUERY_TEXT_CHARS) : truncate(clean_text(path), 120);
}

// The terms of one request: the quoted values of its question, each once ("semaglutide /
// Ozempic"), then what it was counted by; the question itself when it quotes nothing.
std::string terms_of(const SourceQuery& query) {
  const std::string text = clean_text(query.query);
  const size_t counted_at = text.find(", counted by ");
  // When the marker is absent, counted_at is npos and substr takes the whole text.
  const std::string asked = text.substr(0, counted_at);
  std::vector<std::string> terms;
  for (size_t open = asked.find('"'); open != std::string::npos; open = asked.find('"', open + 1)) {
    const size_t close = asked.find('"', open + 1);
    // An unpaired quote ends the scan; the terms found so far are kept.
    if (close == std::string::npos) break;
    std::string term = asked.substr(open + 1, close - open - 1);
    if (!trim(term).empty() && std::find(terms.begin(), terms.end(), term) == terms.end()) terms.push_back(term);
    // Moving to the closing quote makes the next search start after it, so it is not mistaken for
    // the opening of another term.
    open = close;
  }
  std::string shown = terms.empty() ? asked : "\u201c" + join(terms, "\u201d / \u201c") + "\u201d";
  // Skipping two characters drops the comma and space: a:"x" OR b:"y", counted by z reads “x” /
  // “y” (counted by z).
  if (counted_at != std::string::npos) shown += " (" + text.substr(counted_at + 2) + ")";
  return truncate(shown, QUERY_TEXT_CHARS);
}

// One entry per endpoint: when it was asked and how fresh its data is, then each request's terms,
// what it listed of the total and the address to ask it again (the whole question, without a key).
void render_endpoint(Document& doc, const std::string& endpoint, const std::vector<const SourceQuery*>& queries) {
  Paragraph entry = doc.add_paragraph("", "List Bullet");
  entry.add_run(endpoint).set_bold();
  // Needs at least one query, which the caller ensures by adding one to each group it creates. The
  // span is taken from the first and last in recorded order, without comparing times.
  const std::string first = queries.front()->retrieved_at, last = queries.back()->retrieved_at;
  std::vector<std::string> facts = {"asked " + (first == last ? first : first + " to " + last)};
  std::vector<std::string> dates;
  for (const SourceQuery* query : queries)
    if (query->dataset_updated) {
      const std::string date = readable_date(*query->dataset_updated);
      if (std::find(dates.begin(), dates.end(), date) == dates.end()) dates.push_back(date);
    }
  if (!dates.empty()) facts.push_back("data last updated " + join(dates));
  facts.push_back(queries.size() == 1 ? "1 request" : grouped(static_cast<long long>(queries.size())) + " requests");
  entry.add_run(" -- " + join(facts, "; ") + ".");
  for (size_t i = 0; i < queries.size(); ++i) {
    const SourceQuery& query = *queries[i];
    // A line break, not a new paragraph, keeps each request inside its endpoint's bullet.
    entry.add_run().add_break();
    entry.add_run(terms_of(query) + ": " + shown_of_total(query) + (query.public_url.empty() ? "." : " -- "));
    if (!query.public_url.empty())
      add_hyperlink(entry, query.public_url, "ask again on " + host_shown(query.public_url));
  }
}

}  // namespace

// A recorded run that asked nothing gives an empty list, which data_sharing_text words separately;
// the inferred list always holds at least openFDA.
std::vector<std::string> services_asked(const Profile& profile) {
  return profile.sources ? recorded_services(*profile.sources) : implied_services(profile);
}

std::string data_sharing_text(const Profile& profile) {
  const std::vector<std::string> services = services_asked(profile);
  return "The AI model runs locally (Ollama on this machine, unless OLLAMA_HOST names another). The asset's name, "
         "the search terms and comparable product names built from it, and short phrases the model takes from the "
         "context (such as an indication or a mechanism) were sent as search queries to " +
         (services.empty() ? std::string("no public service in this run")
                           : "the public services this run asked: " + join(services)) +
         ". Attachments and the full context text go only to the model.";
}

std::string ai_authorship_line(const Profile& profile) {
  if (!profile.sources) {
    return profile.synthesis.available
               ? "AI text: written by the local model (Ollama); its name was not recorded for this run."
               : "No AI text: the local model was unavailable.";
  }
  const AiAuthorship& ai = profile.sources->ai;
  switch (ai.state) {
    case AiAuthorship::State::used:
      return "AI text: every passage marked AI-generated was written by the local model " + clean_text(ai.model) +
             " (Ollama).";
    case AiAuthorship::State::skipped: return "No AI text: the local model was skipped by the user.";
    // Leaves the switch for the shared return below.
    case AiAuthorship::State::unavailable: break;
  }
  return "No AI text: the local model was unavailable.";
}

std::string shown_of_total(const SourceQuery& query) {
  // Tested first, so a failure outranks any count and the dereference of shown below is sound.
  if (!query.failure.empty() || !query.shown) {
    const std::string reason = clean_text(query.failure);
    return "no answer: " + (reason.empty() ? std::string("the service did not answer") : reason);
  }
  const long long shown = *query.shown;
  // The plural follows the total, not the number shown: "1 of 1 record", but "1 of 5 records".
  if (query.total)
    return grouped(shown) + " of " + grouped(*query.total) + (*query.total == 1 ? " record" : " records");
  if (counted(query)) return "the top " + grouped(shown) + " terms (a count answer carries no total)";
  if (query.source == "Google News") return "the " + grouped(shown) + " newest headlines (the feed has no total)";
  return grouped(shown) + (shown == 1 ? " record" : " records") + " (total not recorded)";
}

void render_sources_body(Document& doc, const Profile& profile) {
  if (!profile.sources) {
    italic_note(doc,
                "This run was saved before its requests were recorded: the totals, the retrieval dates and the "
                "datasets' own dates were not recorded. The services its findings come from:");
    for (const std::string& service : implied_services(profile))
      doc.add_paragraph(service + ": total not recorded; retrieval date not recorded.", "List Bullet");
  } else {
    const SourcesRecord& sources = *profile.sources;
    if (sources.queries.empty()) doc.add_paragraph("No data service was asked in this run.");
    for (const std::string& service : recorded_services(sources)) {
      doc.add_heading(service, 2);
      // A vector of pairs, not a map, keeps endpoints in the order they were first asked.
      std::vector<std::pair<std::string, std::vector<const SourceQuery*>>> endpoints;
      for (const SourceQuery& query : sources.queries) {
        if (query.source != service) continue;
        const std::string endpoint = endpoint_of(query);
        auto it = std::find_if(endpoints.begin(), endpoints.end(), [&](const auto& e) { return e.first == endpoint; });
        // insert returns the new element's position, so the push below works for both a found and
        // a new endpoint.
        if (it == endpoints.end()) it = endpoints.insert(endpoints.end(), {endpoint, {}});
        // These pointers refer into the profile's own query list, which must stay unchanged until
        // the endpoints are rendered.
        it->second.push_back(&query);
      }
      for (const auto& [endpoint, queries] : endpoints) render_endpoint(doc, endpoint, queries);
    }
  }
  Paragraph ai = doc.add_paragraph();
  ai.set_space_before(6);
  ai.add_run(ai_authorship_line(profile)).set_bold();
  italic_note(doc, data_sharing_text(profile));
}

std::vector<std::string> source_lines(const Profile& profile) {
  std::vector<std::string> lines;
  if (!profile.sources) {
    for (const std::string& service : implied_services(profile))
      lines.push_back(service + ": totals and dates not recorded for this run");
  } else {
    for (const std::string& service : recorded_services(*profile.sources)) {
      long long asked = 0, failed = 0;
      std::string first, updated, host;
      for (const SourceQuery& query : profile.sources->queries) {
        if (query.source != service) continue;
        ++asked;
        if (!query.failure.empty()) ++failed;
        if (first.empty()) first = query.retrieved_at;
        // Only the first dataset date found stands for the service here, whereas the section body
        // lists each distinct date per endpoint.
        if (query.dataset_updated && updated.empty()) updated = readable_date(*query.dataset_updated);
        if (host.empty() && !query.public_url.empty()) host = host_shown(query.public_url);
      }
      // Three queries with one failure read "service (host): 3 queries, asked D, 1 unanswered,
      // data last updated U"; parts without a value are dropped.
      std::string line = service + (host.empty() ? "" : " (" + host + ")") + ": " + grouped(asked) +
                         (asked == 1 ? " query" : " queries") + ", asked " + first;
      if (failed > 0) line += ", " + grouped(failed) + " unanswered";
      if (!updated.empty()) line += ", data last updated " + updated;
      lines.push_back(line);
    }
  }
  // Added in both cases, so the list is never empty and ends with the authorship line.
  lines.push_back(ai_authorship_line(profile));
  return lines;
}

}  // namespace torvane
