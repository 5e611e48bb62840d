// Stand-ins for what the context code reaches outside itself: a database provider
// that records every session and statement, and components registered in place of
// the suite's.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/com/object.h"
#include "runtime/data/provider.h"

namespace r7m::testing_support {

// One logical connection as the provider saw it.
struct SessionRecord {
  std::string connect_string;  // Provider=...;... as opened
  std::vector<std::string> statements;
  std::vector<std::vector<rt::Variant>> markers;  // the "?" values of each statement
  bool closed = false;
};

// A provider registered as "Recording": opening succeeds, statements are recorded
// and answered by `answer` (no rows by default); a statement that begins with
// `fail_on` raises instead.
class RecordingProvider : public rt::data::Provider {
 public:
  // Registers a fresh recorder under "Recording" and returns it.
  static std::shared_ptr<RecordingProvider> Install();

  std::unique_ptr<rt::data::Session> Open(const rt::data::ConnectionString& options,
                                          const std::string& user,
                                          const std::string& password) override;

  std::vector<std::shared_ptr<SessionRecord>> sessions;
  std::function<rt::data::BatchResult(const std::string&, const std::vector<rt::Variant>&)> answer;
  std::string fail_on;
};

// A result set of one text column with the given rows (Null for a null value).
rt::data::BatchResult OneColumn(const std::string& name, const std::vector<rt::Variant>& rows);

// The context string of a recording connection with extra pairs after it.
std::string RecordingDsn(const std::string& more = "");

}  // namespace r7m::testing_support
