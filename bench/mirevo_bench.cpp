// The window under an output flood: does it stay responsive while a child prints as fast as it can?
//
//   cmake --build build -j2 --target mirevo_bench && ./build/bench/mirevo_bench [LINES...]
//
// Runs the window offscreen against the tests' fake agent printing LINES lines (default 10000 and
// 100000), then a report path and a summary line, and reports: the time from the first line shown
// to the end of the run handled, the time from the child's exit to the end handled (every line is
// shown by then), the longest stall of the event loop seen by a 10 ms timer, and the peak memory
// of the process. Targets: longest stall at most 50 ms; everything shown within 1 s of the exit.
// The last line is one JSON object with the figures of every run.
#include <sys/resource.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "desktop/message_box.h"
#include "desktop/mirevo_app.h"

namespace {

struct Figures {
  int lines = 0;
  double first_line_to_done_ms = 0;
  double exit_to_done_ms = 0;
  double longest_stall_ms = 0;
  int blocks_shown = 0;
};

Figures flood(int lines) {
  using namespace mirevo;
  const std::string agent = FAKE_AGENT;
  MirevoApp window(
      AgentLocation{QDir::tempPath(), [agent] { return std::vector<std::string>{agent}; }, [] { return true; }});
  window.resize(1280, 800);
  window.show();
  // The first layout and paint of the window are start-up, not the flood.
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 500) QApplication::processEvents(QEventLoop::AllEvents, 50);
  ResolvedIntake intake;
  intake.entity_type = "peptide";
  intake.molecule = "GLP-1 receptor agonist";
  intake.stage = "clinical";
  window.set_resolved_intake(intake);
  const QPlainTextEdit* log = window.findChild<QPlainTextEdit*>("log_widget");
  qputenv("FAKE_AGENT_SCRIPT", "flood:" + QByteArray::number(lines) +
                                   "|out:Report saved to: /tmp/Torvane_Report_bench.docx"
                                   "|out:REGULATORY_SUMMARY_JSON:{\"molecule\": \"GLP-1\", \"counts\": {}}");

  QElapsedTimer clock;
  qint64 first_line = -1, exited = -1, done = -1, last_tick = -1, longest_gap = 0;
  QTimer ticker;
  ticker.setTimerType(Qt::PreciseTimer);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 now = clock.elapsed();
    if (last_tick >= 0) longest_gap = std::max(longest_gap, now - last_tick);
    last_tick = now;
    if (first_line < 0 && log->blockCount() > 3) first_line = now;
    if (done < 0 && !window.running()) done = now;
  });
  clock.start();
  ticker.start(10);
  window.on_run();
  QObject::connect(window.runner().process(), &QProcess::finished, [&] { exited = clock.elapsed(); });
  while (done < 0 && clock.elapsed() < 120000) QApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  ticker.stop();

  Figures f;
  f.lines = lines;
  f.first_line_to_done_ms = static_cast<double>(done - first_line);
  f.exit_to_done_ms = static_cast<double>(done - exited);
  // A 10 ms timer fires 10 ms apart when nothing holds the loop up.
  f.longest_stall_ms = static_cast<double>(std::max<qint64>(0, longest_gap - 10));
  f.blocks_shown = log->blockCount();
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  mirevo::scripted_boxes().active = true;
  std::vector<int> counts;
  for (int i = 1; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {10000, 100000};

  std::string json = "{\"benchmark\": \"mirevo_flood\", \"runs\": [";
  for (size_t i = 0; i < counts.size(); ++i) {
    const Figures f = flood(counts[i]);
    std::printf(
        "%d lines: first line to done %.0f ms, child exit to done %.0f ms, longest stall %.0f ms, %d log lines\n",
        f.lines, f.first_line_to_done_ms, f.exit_to_done_ms, f.longest_stall_ms, f.blocks_shown);
    char entry[256];
    std::snprintf(entry, sizeof entry,
                  "%s{\"lines\": %d, \"first_line_to_done_ms\": %.0f, \"exit_to_done_ms\": %.0f, "
                  "\"longest_stall_ms\": %.0f}",
                  i ? ", " : "", f.lines, f.first_line_to_done_ms, f.exit_to_done_ms, f.longest_stall_ms);
    json += entry;
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("peak memory: %ld MiB\n", usage.ru_maxrss / 1024);
  json += "], \"peak_memory_kib\": " + std::to_string(usage.ru_maxrss) + "}";
  std::printf("%s\n", json.c_str());
  return 0;
}
