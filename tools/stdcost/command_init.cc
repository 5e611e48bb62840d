// stdcost init [--sample N] [--seed S]: creates the suite database in the account set
// of --db/--dsn; with --sample, a deterministic sample account set of N items.
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "src/context/cparse.h"
#include "suite/setup/installer.h"
#include "suite/setup/sample_generator.h"
#include "tools/stdcost/account_set.h"
#include "tools/stdcost/commands.h"
#include "tools/stdcost/json_values.h"
#include "tools/stdcost/words.h"
#include "tools/stdcost/write_run.h"

namespace stdcost {
namespace {

template <class T>
T WholeNumberArgument(const std::string& option, const std::string& text, T lo, T hi) {
  T value{};
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < lo || value > hi) {
    throw UsageError(
        TrFormat("{} needs a whole number from {} to {}, not '{}'", option, lo, hi, text));
  }
  return value;
}

// Parses the options by hand, then either installs the bare suite database or builds a sample
// account set. For a new embedded file that fails to fill, it removes what it made. It prints text
// or JSON last, after the write has succeeded.
int RunInit(CommandContext& context, const std::vector<std::string>& args) {
  std::optional<int32_t> items;
  // The default seed comes from SampleOptions, so the text and JSON output report the seed
  // actually used even when --seed is not given.
  uint64_t seed = suite::setup::SampleOptions{}.seed;
  bool seed_given = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // This check comes before args[++i] is read, so a trailing "--sample" or "--seed" is refused
    // instead of reading past the end.
    if ((a == "--sample" || a == "--seed") && i + 1 >= args.size())
      throw UsageError(TrFormat("{} needs a value", a));
    // A second --sample is detected because items already holds a value; --seed needs its own flag
    // because zero is a valid seed.
    if ((a == "--sample" && items) || (a == "--seed" && seed_given))
      throw UsageError(TrFormat("{} given twice", a));
    if (a == "--sample") {
      // The range is 1 to 1000000, so "0", "-5" and "1e3" are all refused by WholeNumberArgument.
      items = WholeNumberArgument<int32_t>(a, args[++i], 1, 1000000);
    } else if (a == "--seed") {
      seed = WholeNumberArgument<uint64_t>(a, args[++i], 0, UINT64_MAX);
      seed_given = true;
    } else {
      throw UsageError(TrFormat("init takes [--sample N] [--seed S], not '{}'", a));
    }
  }
  // A seed only shapes the sample, so it is meaningless without --sample and is refused rather
  // than ignored.
  if (seed_given && !items) throw UsageError(Tr("--seed goes with --sample"));
  std::string dsn = context.RequireDsn(/*may_create=*/true);
  std::string connection_string = ConnectionStringOf(dsn);

  // A database file that this command brings into being and then fails to fill is
  // not left behind half made (SQLite creates the file on first connection).
  std::optional<std::string> file = EmbeddedFileOf(dsn);
  std::error_code no_file;
  // new_file is true only for an embedded file that exists() reports absent without an error. A
  // file whose existence cannot be checked is never treated as ours, so it is never deleted on
  // failure.
  bool new_file = file && !std::filesystem::exists(*file, no_file) && !no_file;
  // Side files that were there before belong to someone else and stay.
  std::vector<std::string> new_side_files;
  // Only side files absent now are listed; ones already present are kept on cleanup.
  if (new_file) {
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
      if (!std::filesystem::exists(*file + suffix, no_file))
        new_side_files.push_back(*file + suffix);
    }
  }
  suite::setup::SampleSummary summary;
  try {
    if (items) {
      suite::setup::SampleOptions options;
      options.item_count = *items;
      options.seed = seed;
      // summary is filled only on this path; every later read of it is guarded by items.
      summary = suite::setup::CreateSampleAccountSet(connection_string, options);
    } else {
      suite::setup::InstallSuiteDatabase(connection_string);
    }
  } catch (const rt::ComError& e) {
    // On failure, only the file this command brought into being and the side files it listed are
    // removed, and then the error is reported as the exit status.
    if (new_file) {
      std::error_code ignored;
      std::filesystem::remove(*file, ignored);
      for (const std::string& side : new_side_files) std::filesystem::remove(side, ignored);
    }
    return ReportError(context, e);
  }
  NoteCommitted();

  std::string where = context.options.db ? *context.options.db : std::string(Tr("the database"));
  if (context.options.json) {
    nlohmann::ordered_json doc = {{"created", true}};
    if (items) {
      nlohmann::ordered_json rows = nlohmann::ordered_json::object();
      // Each table the sample filled becomes one member of "rows", named after the table and
      // holding its row count.
      for (const auto& [table, count] : summary.rows) rows[table] = count;
      doc["sample"] = {{"items", *items}, {"seed", seed}, {"rows", std::move(rows)}};
    }
    std::fprintf(context.out, "%s\n", DumpJson(doc).c_str());
  } else {
    std::fprintf(context.out, Tr("Created the suite database in %s.\n"), where.c_str());
    if (items) {
      // The options above change only item_count and seed, so a fresh default carries the same
      // year and period the sample was built with.
      suite::setup::SampleOptions defaults;
      std::fprintf(context.out,
                   Tr("Sample account set: %d items (seed %llu), %lld rows in %zu tables; "
                      "current period %04d.%02d.\n"),
                   *items, static_cast<unsigned long long>(seed),
                   static_cast<long long>(summary.TotalRows()), summary.rows.size(), defaults.year,
                   defaults.period);
    }
  }
  return 0;
}

}  // namespace

CommandSpec InitCommand() {
  return {"init", "[--sample N [--seed S]]",
          N_("create the suite database in the account set; with --sample, a deterministic "
             "sample account set of N items (the same seed gives the same database)"),
          RunInit};
}

}  // namespace stdcost
