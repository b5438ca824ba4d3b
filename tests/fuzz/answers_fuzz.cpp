// Each source's answer reader, from the answer body to the record and the printed lines. The
// first byte picks the source; every request of the call gets the rest as its answer (wrapped in
// the generation envelope for the model's steps).
#include <cstddef>
#include <cstdint>
#include <string>

#include "ai/class_expansion.h"
#include "ai/intake_parse.h"
#include "ai/ollama.h"
#include "evidence/animal.h"
#include "evidence/human.h"
#include "evidence/orphan.h"
#include "evidence/reimbursement.h"
#include "fuzz_support.h"
#include "trials/clinicaltrials_agent.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace torvane;
  if (size == 0) return 0;
  fuzz::FuzzContext f;
  const std::string answer(reinterpret_cast<const char*>(data + 1), size - 1);
  f.http.body = answer;
  const std::vector<std::string> terms{"examplinib"};
  switch (data[0] % 9) {
    case 0: enrich_openfda_profile(f.ctx, terms, 8, std::nullopt, std::nullopt); break;
    case 1: enrich_animal_veterinary_profile(f.ctx, terms, std::string("2026-01-01"), std::nullopt); break;
    case 2: enrich_orphan_drug_status(f.ctx, "examplinib", terms); break;
    case 3: query_nadac_pricing(f.ctx, terms); break;
    case 4: clinicaltrials_agent::lookup_mesh_terms(f.ctx, "examplinib"); break;
    case 5:
      for (const Json& study : clinicaltrials_agent::search_trials(f.ctx, terms, 3))
        clinicaltrials_agent::enrich_trial(f.ctx, study, false, std::string("Ollama disabled"));
      break;
    case 6: check_ollama_available(f.ctx, f.ctx.ollama_url(), "llama3"); break;
    case 7:
      f.http.body = dump_protocol_json(Json{{"response", answer}});
      expand_class_to_products(f.ctx, "GLP-1 agonists", "obesity", "peptide", true);
      break;
    case 8:
      f.http.body = dump_protocol_json(Json{{"response", answer}});
      parse_freetext_intake(f.ctx, "a peptide for obesity", true);
      break;
  }
  fuzz::check_printed(f.printed.str());
  return 0;
}
