#pragma once
// Everything a run reaches the outside world through. Program entries wire the real ones;
// tests pass loopback addresses, a fixed clock and a sleeper that only records.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/source_log.h"
#include "platform/http.h"
#include "platform/system.h"

namespace torvane {

/// Service addresses: scheme://host[:port] without a path; each unit appends its fixed paths.
struct ServiceBases {
  std::string openfda = "https://api.fda.gov";
  std::string mychem = "https://mychem.info";
  std::string medicaid = "https://data.medicaid.gov";
  std::string ctgov = "https://clinicaltrials.gov";
  std::string mesh = "https://id.nlm.nih.gov";
  std::string news = "https://news.google.com";
  std::string ollama = "http://localhost:11434";

  /// Defaults overridden by SOLVANE_*_BASE (and OLLAMA_HOST for the model server).
  static ServiceBases from_environment(const std::function<std::optional<std::string>(const std::string&)>& getenv);

  bool operator==(const ServiceBases&) const = default;
};

/// FDA's reference files of listed patents and exclusivities: full addresses of files, not service
/// bases, and the folder their copies are kept in.
struct ReferenceFiles {
  std::string orange_book_url = "https://www.fda.gov/media/76860/download";
  /// The Purple Book's monthly CSV; empty: the link on the downloads page, else the monthly pattern.
  std::string purple_book_url;
  std::string purple_book_page_url = "https://purplebooksearch.fda.gov/downloads";
  /// Where downloaded copies are kept ($XDG_CACHE_HOME/torvane/reference).
  std::string cache_dir;

  /// SOLVANE_ORANGEBOOK_URL, SOLVANE_PURPLEBOOK_URL, SOLVANE_PURPLEBOOK_PAGE_URL over the defaults;
  /// the cache below XDG_CACHE_HOME (an absolute path), else ~/.cache.
  static ReferenceFiles from_environment(const std::function<std::optional<std::string>(const std::string&)>& getenv);

  bool operator==(const ReferenceFiles&) const = default;
};

/// What a run learnt about its model server and what its model requests cost. Every copy of the
/// run's context shares one; the model client (ai/ollama.h) keeps it.
struct ModelUse {
  struct Facts {
    int trained_context = 0;  // as the server said, or the default
    int num_ctx = 0;          // the run's context size for this model, once chosen
  };
  std::map<std::string, Facts> models;
  std::optional<bool> takes_schemas;  // unknown until the server's version was read
  bool default_context_said = false;
  int requests = 0;
  long long prompt_tokens = 0;
  long long generated_tokens = 0;
  /// Requests whose answer reported the prompt's / the answer's token count: a count no answer
  /// reported must not read as zero.
  int prompt_counted = 0;
  int generated_counted = 0;
  double model_seconds = 0;
  std::string last_prompt;
};

/// What a run is set to, as plain values: a copy of a context copies all of it.
struct RunSettings {
  ServiceBases bases;
  /// Optional openFDA key; never printed.
  std::optional<std::string> openfda_api_key;
  /// The run's model name; replaced once when the availability check falls back.
  std::string ollama_model = "llama3";
  /// Seconds of silence allowed while a model answers (after the wait for its first words).
  int ollama_timeout = 90;
  /// The run's model facts and cost, shared by every copy of this context.
  std::shared_ptr<ModelUse> model_use = std::make_shared<ModelUse>();
  /// The run's requests to the data services, for the documents' Sources section; shared likewise.
  std::shared_ptr<SourceLog> source_log = std::make_shared<SourceLog>();
  /// The user switched the local model off: notes say so rather than that it was not available.
  bool model_skipped = false;
  /// Where FDA's reference files are read from; absent: listed patents are not looked up (a run
  /// whose program did not set them, as in most tests).
  std::optional<ReferenceFiles> reference_files = std::nullopt;

  bool operator==(const RunSettings&) const = default;
};

/// The outside seams of a run and its settings. A new setting belongs in RunSettings, so that a
/// context made from another (with_http, with_clock) cannot leave it behind; a new seam is a
/// reference that no constructor can leave out.
struct Context : RunSettings {
  HttpClient& http;
  Clock& clock;
  Sleeper& sleeper;
  Output& out;

  Context(HttpClient& http_client, Clock& run_clock, Sleeper& run_sleeper, Output& output,
          ServiceBases service_bases = {}, std::optional<std::string> api_key = std::nullopt,
          std::string model = "llama3", int timeout = 90)
      : RunSettings{std::move(service_bases),     std::move(api_key),           std::move(model), timeout,
                    std::make_shared<ModelUse>(), std::make_shared<SourceLog>()},
        http(http_client),
        clock(run_clock),
        sleeper(run_sleeper),
        out(output) {}
  Context(const RunSettings& run_settings, HttpClient& http_client, Clock& run_clock, Sleeper& run_sleeper,
          Output& output)
      : RunSettings(run_settings), http(http_client), clock(run_clock), sleeper(run_sleeper), out(output) {}

  const RunSettings& settings() const { return *this; }
  /// The same context sending its requests through another client (to observe or bound them).
  Context with_http(HttpClient& other) const { return Context(settings(), other, clock, sleeper, out); }
  /// The same context reading another clock.
  Context with_clock(Clock& other) const { return Context(settings(), http, other, sleeper, out); }

  /// The generation endpoint of the run (base + "/api/generate").
  std::string ollama_url() const { return bases.ollama + "/api/generate"; }
};

// A member added to Context itself, not to RunSettings, would not be copied by with_http.
static_assert(sizeof(Context) == sizeof(RunSettings) + 4 * sizeof(void*), "settings belong in RunSettings");

/// Reads a variable of the real environment.
std::optional<std::string> real_getenv(const std::string& name);

}  // namespace torvane
