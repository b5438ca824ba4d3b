#pragma once
// Shared pieces of the openFDA tests: real bodies served per path and per count expression, and
// an HTTP client wrapper that shortens the time limits so a stalled answer costs about a second.
#include <string>
#include <vector>

#include "core/context.h"
#include "fakes.h"
#include "loopback_server.h"
#include "platform/http.h"

namespace torvane::testing {

inline CannedResponse body(const std::string& fixture_name, int status = 200) {
  return CannedResponse{status, fixture("openfda/" + fixture_name)};
}

/// drug/event answers by the kind of call: search (limit 1), reaction count, seriousness count.
inline CannedResponse faers_answer(const RecordedRequest& request) {
  std::string count = request.param("count");
  if (count == "patient.reaction.reactionmeddrapt.exact")
    return body("event_count_reactionmeddrapt_pembrolizumab_limit1.json");
  if (count == "serious") return body("drug_event_count_serious_handwritten.json");
  return body("drug_event_search_limit1_handwritten.json");
}

/// animalandveterinary/event answers by count expression.
inline CannedResponse animal_answer(const RecordedRequest& request) {
  std::string count = request.param("count");
  if (count == "reaction.veddra_term_name.exact")
    return body("animalandveterinary_event_count_veddra_term_name_spinosad_limit3.json");
  if (count == "serious_ae") return body("animalandveterinary_event_count_serious_ae_handwritten.json");
  if (count == "animal.species") return body("animalandveterinary_event_count_species_handwritten.json");
  return body("animalandveterinary_event_search_spinosad_limit3.json");
}

/// Every human openFDA path answered with a real (or handwritten) body.
inline void serve_human_openfda(LoopbackServer& server) {
  server.on("/drug/drugsfda.json", body("drugsfda_search_generic_semaglutide_limit2.json"));
  server.on("/drug/event.json", faers_answer);
  server.on("/drug/enforcement.json", body("drug_enforcement_search_handwritten.json"));
  server.on("/drug/label.json", body("drug_label_boxed_warning_handwritten.json"));
}

/// Passes requests on with both time limits cut to `limit_s`, and remembers the limits asked for.
class ShortLimitHttp : public HttpClient {
 public:
  explicit ShortLimitHttp(double limit_s) : limit_s_(limit_s) {}
  HttpResponse send(const HttpRequest& request) override {
    asked.push_back(request);
    HttpRequest shortened = request;
    shortened.connect_timeout_s = limit_s_;
    shortened.data_timeout_s = limit_s_;
    return inner_.send(shortened);
  }
  std::vector<HttpRequest> asked;

 private:
  double limit_s_;
  CurlHttpClient inner_;
};

/// A context like TestContext's but sending through `http`.
inline Context context_with(TestContext& tc, HttpClient& http) { return tc.ctx->with_http(http); }

}  // namespace torvane::testing
