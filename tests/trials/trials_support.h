#pragma once
// Shared pieces of the registry tests: fixture studies, answer bodies and a minimal model server.
#include <string>
#include <vector>

#include "fakes.h"
#include "loopback_server.h"
#include "platform/json.h"

namespace torvane::testing {

inline Json fixture_json(const std::string& path) { return *parse_json(fixture(path)); }

/// One study of a fixture's `studies` list.
inline Json fixture_study(const std::string& path, size_t index) { return fixture_json(path)["studies"][index]; }

/// The full study NCT02210780 (a bare study object, not a search answer).
inline Json full_study() { return fixture_json("ctgov/study_get_NCT02210780_full_with_results.json"); }

/// A search answer holding the given studies.
inline std::string studies_body(const std::vector<Json>& studies) {
  Json body = Json::object();
  body["studies"] = Json::array();
  for (const auto& study : studies) body["studies"].push_back(study);
  return body.dump();
}

inline CannedResponse ok(const std::string& body) { return CannedResponse{200, body}; }

/// The generation envelope of a model whose answer is `response`.
inline CannedResponse model_says(const std::string& response) {
  return ok(Json{{"model", "llama3"}, {"response", response}, {"done", true}}.dump());
}

inline const char* ELIVALDOGENE = "ctgov/studies_search_term_elivaldogene_fields_pagesize5_no_nexttoken.json";
inline const char* KEYTRUDA = "ctgov/studies_search_intr_keytruda_fields_pagesize3.json";
inline const char* PHELAN = "ctgov/studies_search_cond_phelan_mcdermid_fields_pagesize5_page1.json";
inline const char* NO_STUDIES = "ctgov/studies_search_zero_results_totalcount0.json";
inline const char* MESH_SEMAGLUTIDE = "mesh/lookup_term_semaglutide_handwritten.json";
inline const char* MESH_GLP = "mesh/lookup_term_glucagon_like_peptide_handwritten.json";

inline const char* STUDIES_PATH = "/api/v2/studies";
inline const char* MESH_PATH = "/mesh/lookup/term";
inline const char* GENERATE_PATH = "/api/generate";

/// "http://127.0.0.1:PORT" where nothing listens.
inline std::string refusing_base() { return "http://127.0.0.1:" + std::to_string(closed_port()); }

}  // namespace torvane::testing
