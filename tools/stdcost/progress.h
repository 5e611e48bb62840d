// Progress of long operations on the terminal: one status line on stderr, rewritten
// as each step and each batch goes by, and wiped when the command is done. It shows
// only when stderr is a terminal and the output is not JSON, so scripts and logs
// never see it.
//
// Thread safety: the program runs its commands on one thread; so does this.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace stdcost {

class Progress {
 public:
  // Shows progress on `to` from now on (the program calls it once, when stderr is a
  // terminal and --json is off).
  static void Enable(std::FILE* to);
  static bool Enabled();
  // A new step: "what..." on the status line; the batch count starts again.
  static void Step(const std::string& what);
  // A batch of the current step has run.
  static void Batch(std::chrono::microseconds elapsed);
  // Wipes the status line (before normal output is printed, and at the end).
  static void Clear();
};

// Clears the status line when it goes out of scope.
class ProgressStep {
 public:
  explicit ProgressStep(const std::string& what) { Progress::Step(what); }
  ~ProgressStep() { Progress::Clear(); }
  ProgressStep(const ProgressStep&) = delete;
  ProgressStep& operator=(const ProgressStep&) = delete;
};

}  // namespace stdcost
