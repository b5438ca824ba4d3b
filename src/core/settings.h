#pragma once
// Run settings: the constants every unit shares and the environment settings of the model and openFDA.
#include <cstddef>
#include <optional>
#include <string>

namespace torvane {

// Run constants shared by several units.
inline constexpr double REQUEST_TIMEOUT = 25;
inline constexpr double REQUEST_PAUSE = 0.25;
inline constexpr int RESULTS_LIMIT = 8;
inline constexpr int MAX_SEARCH_TERMS = 3;
inline constexpr double NEWS_REQUEST_TIMEOUT = 10;
/// NADAC price rows a run looks up at most; the report says so beside the rows.
inline constexpr int NADAC_ROW_LIMIT = 5;
/// Innovator products a run prices in NADAC at most (one datastore question each); past it the
/// report names the products not looked up.
inline constexpr int NADAC_PRODUCT_CEILING = 60;
/// NADAC rows asked per product, newest weekly file first: one week's rows of every strength and pack.
inline constexpr int NADAC_PRODUCT_ROWS = 200;
/// Largest news feed taken (every other answer has the HTTP layer's 32 MB cap).
inline constexpr size_t NEWS_MAX_ANSWER_BYTES = 8u * 1024 * 1024;
/// Drugs@FDA applications asked per page (openFDA takes a limit up to 1000 and a skip up to 25,000).
inline constexpr int DRUGSFDA_PAGE_LIMIT = 1000;
/// Drugs@FDA applications a run reads at most, paging through a search: past it the documents say
/// how many of the service's total were read.
inline constexpr int DRUGSFDA_APPLICATION_CEILING = 3000;
/// Buckets an openFDA count answer holds when no limit is asked: a list that long is a lower bound
/// of the distinct terms.
inline constexpr int OPENFDA_COUNT_DEFAULT_BUCKETS = 100;
inline constexpr const char* DEFAULT_OLLAMA_MODEL = "llama3";
inline constexpr int DEFAULT_OLLAMA_TIMEOUT = 90;

// Verdict thresholds (core/verdicts.h): each rule names the one it reads.
/// Serious adverse-event reports from which the safety signal reads Challenging.
inline constexpr long long SAFETY_SERIOUS_REPORTS_CHALLENGING = 1000;
/// Serious adverse-event reports from which the safety signal reads Watch.
inline constexpr long long SAFETY_SERIOUS_REPORTS_WATCH = 100;
/// Comparable approval records from which competition reads Challenging (a crowded class).
inline constexpr long long COMPETITION_APPROVALS_CHALLENGING = 3;
/// Matched approvals on the expected route that count as pathway precedent.
inline constexpr long long PATHWAY_PRECEDENT_APPROVALS = 1;
/// Related registry trials from which development activity reads Favourable.
inline constexpr long long DEVELOPMENT_TRIALS_FAVOURABLE = 1;
/// The longest peptide FDA regulates as a drug (NDA); a longer chain is a protein (BLA).
inline constexpr int PEPTIDE_MAX_AMINO_ACIDS = 40;

/// SOLVANE_OLLAMA_MODEL trimmed, or "llama3".
std::string get_ollama_model(const std::optional<std::string>& env_value);
/// SOLVANE_OLLAMA_TIMEOUT as a whole decimal number with optional sign, or 90.
int get_ollama_timeout(const std::optional<std::string>& env_value);
/// SOLVANE_OPENFDA_API_KEY trimmed; nullopt when unset or blank.
std::optional<std::string> get_openfda_api_key(const std::optional<std::string>& env_value);

/// The longest boxed warning a label record keeps and a report shows, in characters: boxed warnings
/// are short, so this holds them whole; a longer one is cut at a sentence end.
inline constexpr size_t BOXED_WARNING_CHARS = 2000;

}  // namespace torvane
