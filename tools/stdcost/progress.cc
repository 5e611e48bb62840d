/*
 * Keeps one process-wide status state, reached through TheState; until Enable gives it a stream,
 * Step, Batch and Clear do nothing. Step resets the batch count and clock and draws the line,
 * Batch counts one more batch and redraws it, and Clear erases the line and forgets the step, so
 * later batches draw nothing until the next Step.
 */
#include "tools/stdcost/progress.h"

#include "tools/stdcost/words.h"

namespace stdcost {
namespace {

struct State {
  std::FILE* to = nullptr;
  std::string step;
  int batches = 0;
  std::chrono::microseconds spent{0};
  std::chrono::steady_clock::time_point started;
  bool shown = false;
};

State& TheState() {
  static State state;
  return state;
}

void Show(State& s) {
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - s.started).count();
  // \r and "erase to end of line" rewrite the one status line in place.
  std::fprintf(s.to, "\r\033[K... %s", s.step.c_str());
  // Before the first batch only the step name shows; the seconds count from Step.
  if (s.batches > 0) {
    std::fprintf(s.to, Tr(" (batch %d, %.1f s)"), s.batches, seconds);
  }
  std::fflush(s.to);
  s.shown = true;
}

}  // namespace

void Progress::Enable(std::FILE* to) { TheState().to = to; }

bool Progress::Enabled() { return TheState().to != nullptr; }

void Progress::Step(const std::string& what) {
  State& s = TheState();
  if (s.to == nullptr) return;
  s.step = what;
  s.batches = 0;
  s.spent = std::chrono::microseconds(0);
  s.started = std::chrono::steady_clock::now();
  Show(s);
}

void Progress::Batch(std::chrono::microseconds elapsed) {
  State& s = TheState();
  if (s.to == nullptr || s.step.empty()) return;
  ++s.batches;
  s.spent += elapsed;
  Show(s);
}

void Progress::Clear() {
  State& s = TheState();
  if (s.to == nullptr || !s.shown) return;
  std::fprintf(s.to, "\r\033[K");
  std::fflush(s.to);
  s.shown = false;
  s.step.clear();
}

}  // namespace stdcost
