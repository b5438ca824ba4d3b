#pragma once
// What leaves the user's machine during a run, said once so the reports and the window agree.

namespace torvane {

inline constexpr const char* DATA_SHARING_TEXT =
    "The AI model runs locally (Ollama on this machine, unless OLLAMA_HOST names another). The asset's name, the "
    "search terms and comparable product names built from it, and short phrases the model takes from the context "
    "(such as an indication or a mechanism) are sent as search queries to public services: openFDA, MyChem.info, "
    "data.medicaid.gov (NADAC), ClinicalTrials.gov, NLM MeSH and Google News. Attachments and the full context "
    "text go only to the model.";

}  // namespace torvane
