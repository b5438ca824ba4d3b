// A stand-in for torvane in the window's tests. It follows the script in FAKE_AGENT_SCRIPT, steps
// separated by "|":
//   out:TEXT     TEXT and a line feed on standard output      err:TEXT    the same on standard error
//   hex:HEX      raw bytes on standard output (no line end)   sleep:MS    pause
//   flood:N      N numbered lines as fast as possible         ignore_term SIGTERM is ignored from now
//   exit:N       end with status N                            signal:N    end by signal N
//   touch:NAME   creates the file NAME (in the working folder when relative)
// and, when FAKE_AGENT_RECORD names a file, writes its working folder and arguments there first,
// one per line. When FAKE_AGENT_CALLS names a file, each start appends its arguments there as one
// line (tab-separated, a line feed inside one written as "\n"), and start number n follows FAKE_AGENT_SCRIPT_<n> when
// that is set, so one test can script the two intake previews and the report run apart.
//
// Given --from-run=PATH it answers as the agent renders from a saved run: a missing PATH is one
// message line and status 1; otherwise --report-type=KEY writes "from_run_KEY.docx", and
// --generate-plan writes "from_run_plan.docx" and "from_run_deck.pptx", and --workbook
// "from_run_workbook.xlsx", each announced with the agent's line. FAKE_AGENT_FROM_RUN_SCRIPT, when set, runs first
// (FAKE_AGENT_SCRIPT does not).
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (const char* record = std::getenv("FAKE_AGENT_RECORD")) {
    std::ofstream out(record);
    char cwd[4096];
    out << (::getcwd(cwd, sizeof cwd) ? cwd : "?") << "\n";
    for (int i = 1; i < argc; ++i) out << argv[i] << "\n";
  }
  std::string from_run, report_type;
  bool generate_plan = false, workbook = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--from-run=", 0) == 0) from_run = arg.substr(11);
    if (arg.rfind("--report-type=", 0) == 0) report_type = arg.substr(14);
    if (arg == "--generate-plan") generate_plan = true;
    if (arg == "--workbook") workbook = true;
  }
  const char* script_env = std::getenv(from_run.empty() ? "FAKE_AGENT_SCRIPT" : "FAKE_AGENT_FROM_RUN_SCRIPT");
  if (const char* calls = std::getenv("FAKE_AGENT_CALLS")) {
    int call = 1;
    {
      std::ifstream previous(calls);
      for (std::string line; std::getline(previous, line);) ++call;
    }
    std::ofstream out(calls, std::ios::app);
    for (int i = 1; i < argc; ++i) {
      std::string arg = argv[i];
      for (size_t at = 0; (at = arg.find('\n', at)) != std::string::npos; at += 2) arg.replace(at, 1, "\\n");
      out << (i > 1 ? "\t" : "") << arg;
    }
    out << "\n";
    if (const char* numbered = std::getenv(("FAKE_AGENT_SCRIPT_" + std::to_string(call)).c_str()))
      script_env = numbered;
  }
  std::string script = script_env ? script_env : "";
  size_t start = 0;
  while (start <= script.size()) {
    size_t end = script.find('|', start);
    if (end == std::string::npos) end = script.size();
    const std::string step = script.substr(start, end - start);
    start = end + 1;
    const size_t colon = step.find(':');
    const std::string verb = step.substr(0, colon);
    const std::string arg = colon == std::string::npos ? "" : step.substr(colon + 1);
    if (verb == "out") {
      std::printf("%s\n", arg.c_str());
      std::fflush(stdout);
    } else if (verb == "err") {
      std::fprintf(stderr, "%s\n", arg.c_str());
      std::fflush(stderr);
    } else if (verb == "hex") {
      for (size_t i = 0; i + 1 < arg.size(); i += 2) std::putchar(std::stoi(arg.substr(i, 2), nullptr, 16));
      std::fflush(stdout);
    } else if (verb == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(arg)));
    } else if (verb == "flood") {
      const int n = std::stoi(arg);
      for (int i = 1; i <= n; ++i) std::printf("flood line %d of %d: querying a source and printing progress\n", i, n);
      std::fflush(stdout);
    } else if (verb == "touch") {
      std::ofstream(arg) << "fake\n";
    } else if (verb == "ignore_term") {
      std::signal(SIGTERM, SIG_IGN);
    } else if (verb == "exit") {
      return std::stoi(arg);
    } else if (verb == "signal") {
      std::signal(std::stoi(arg), SIG_DFL);
      std::raise(std::stoi(arg));
    }
  }
  if (from_run.empty()) return 0;
  namespace fs = std::filesystem;
  if (!fs::exists(from_run)) {
    std::printf("No saved run found for %s.\n", from_run.c_str());
    return 1;
  }
  auto write = [](const std::string& name) {
    std::ofstream(name) << "fake\n";
    return fs::absolute(name).string();
  };
  std::printf("Rendering from the saved run %s\n", from_run.c_str());
  if (!report_type.empty() || (!generate_plan && !workbook)) {
    const std::string key = report_type.empty() ? "pre_screen" : report_type;
    std::printf("Report saved to: %s\n", write("from_run_" + key + ".docx").c_str());
  }
  if (generate_plan) {
    std::printf("Product Development Plan saved to: %s\n", write("from_run_plan.docx").c_str());
    std::printf("Investor Deck draft saved to: %s\n", write("from_run_deck.pptx").c_str());
  }
  if (workbook) std::printf("Evidence workbook saved to: %s\n", write("from_run_workbook.xlsx").c_str());
  std::printf("REGULATORY_SUMMARY_JSON:{\"molecule\": \"from run\", \"counts\": {}}\n");
  return 0;
}
