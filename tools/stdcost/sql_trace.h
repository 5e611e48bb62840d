// --trace-sql: every batch that goes through the data access layer, written to
// stderr as the caller sent it (T-SQL) and as the engine ran it (the statements the
// dialect engine produced), with its time and, when it failed, the error. The trace
// also drives the progress line (progress.h).
//
// Each batch is labelled with the step the program is in ("MakeStdCostEffectRequest",
// "stdcost: reading the requisition"), so the library's own batches stand apart
// from the program's reads around them.
#pragma once

#include <cstdio>
#include <string>

#include "tools/stdcost/cli_args.h"

namespace stdcost {

// Sets the data layer's process-wide trace sink when --trace-sql is on or progress
// is shown; otherwise leaves it unset (no cost at all).
void InstallStatementTrace(const GlobalOptions& options, std::FILE* err);

// Names the batches sent while it lives (nested labels restore the outer one).
class TraceLabel {
 public:
  explicit TraceLabel(std::string label);
  ~TraceLabel();
  TraceLabel(const TraceLabel&) = delete;
  TraceLabel& operator=(const TraceLabel&) = delete;

 private:
  std::string previous_;
};

}  // namespace stdcost
