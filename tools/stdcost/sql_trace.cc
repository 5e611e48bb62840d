/*
 * Hooks the data layer's statement trace, so that each SQL batch is numbered and reported. The
 * sink always feeds the batch's time to Progress. When SQL tracing is on, it also writes the sent
 * text, the statements run and any error to `err`. The text is tagged with the label set by the
 * innermost live TraceLabel. TraceLabel keeps the previous label and puts it back on destruction,
 * so labels nest like a stack over one shared static string.
 */
#include "tools/stdcost/sql_trace.h"

#include <string_view>

#include "runtime/data/ado.h"
#include "tools/stdcost/progress.h"

namespace stdcost {
namespace {

std::string& CurrentLabel() {
  static std::string label;
  return label;
}

// The batch text with its CR LF line ends as plain line ends, and a last line end.
std::string Lines(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR is dropped only before an LF, so "a\r\nb" becomes "a\nb\n" and a lone CR stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  if (out.empty() || out.back() != '\n') out += '\n';
  return out;
}

void WriteEvent(std::FILE* err, int number, const rt::data::TraceEvent& event) {
  // The progress line is cleared first, so the trace does not print over it.
  Progress::Clear();
  double ms = static_cast<double>(event.elapsed.count()) / 1000.0;
  std::fprintf(err, "-- batch %d", number);
  if (!CurrentLabel().empty()) std::fprintf(err, " [%s]", CurrentLabel().c_str());
  std::fprintf(err, ", %.3f ms%s\n-- sent:\n%s", ms, event.error.empty() ? "" : ", FAILED",
               Lines(event.sent).c_str());
  std::fprintf(err, "-- ran (%zu statement%s):\n", event.ran.size(),
               event.ran.size() == 1 ? "" : "s");
  for (const std::string& statement : event.ran) {
    std::string text = Lines(statement);
    // The line end that Lines added is removed, so each statement ends with ";" on its last line.
    text.pop_back();
    std::fprintf(err, "%s;\n", text.c_str());
  }
  if (!event.error.empty()) std::fprintf(err, "-- error: %s\n", event.error.c_str());
  std::fprintf(err, "\n");
  std::fflush(err);
}

}  // namespace

void InstallStatementTrace(const GlobalOptions& options, std::FILE* err) {
  bool trace = options.trace_sql;
  if (!trace && !Progress::Enabled()) return;
  // The counter lives on the heap inside the sink, so numbering keeps going for as long as the
  // sink is installed.
  auto batches = std::make_shared<int>(0);
  rt::data::SetTraceSink([trace, err, batches](const rt::data::TraceEvent& event) {
    ++*batches;
    if (trace) WriteEvent(err, *batches, event);
    // Progress gets every batch, even when the trace text is not written.
    Progress::Batch(event.elapsed);
  });
}

// Moving the current label out leaves it empty until the new one is assigned.
TraceLabel::TraceLabel(std::string label) : previous_(std::move(CurrentLabel())) {
  CurrentLabel() = std::move(label);
}

TraceLabel::~TraceLabel() { CurrentLabel() = std::move(previous_); }

}  // namespace stdcost
