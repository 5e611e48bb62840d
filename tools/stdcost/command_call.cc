// stdcost call PROGID METHOD [ARG...]: a late-bound call of any registered
// component, arguments and results as JSON (json_values.h).
#include <vector>

#include "runtime/com/registry.h"
#include "tools/stdcost/commands.h"
#include "tools/stdcost/json_values.h"
#include "tools/stdcost/words.h"
#include "tools/stdcost/write_run.h"

namespace stdcost {
namespace {

int RunCall(CommandContext& context, const std::vector<std::string>& given) {
  // No JSON argument reads "--dry-run", so the flag may stand anywhere.
  std::vector<std::string> args = given;
  bool dry_run = TakeDryRun(context, &args);
  if (args.size() < 2) throw UsageError(Tr("call needs PROGID METHOD [ARG...]"));
  const std::string& progid = args[0];
  const std::string& method = args[1];
  // Every argument is read before anything is created, so a usage error has no
  // effect at all.
  std::optional<std::string> dsn = context.Dsn();
  std::vector<rt::Variant> values;
  for (size_t i = 2; i < args.size(); ++i) values.push_back(ArgumentFromText(args[i], dsn));

  // The call always answers in JSON: a script reads the error object as it reads a
  // result.
  if (dry_run && !dsn) {
    throw UsageError(
        Tr("call --dry-run needs --db or --dsn: the account set whose changes it rolls back"));
  }
  try {
    rt::Variant result;
    auto invoke = [&] {
      rt::ObjectPtr component = rt::CreateObject(progid);
      result = component->Invoke(method, rt::CallKind::kMethod, values);
    };
    if (dry_run) {
      // The component joins the program's transaction, which then rolls back.
      WriteOutcome outcome = RunWrite(context.RequireDsn(), method, /*dry_run=*/true, invoke);
      nlohmann::ordered_json doc = CallResultJson(result, values);
      AddChangesJson(&doc, outcome);
      std::fprintf(context.out, "%s\n", DumpJson(doc).c_str());
      return 0;
    }
    invoke();
    NoteCommitted();
    std::fprintf(context.out, "%s\n", CallResultToJson(result, values).c_str());
    return 0;
  } catch (const UsageError&) {
    throw;
  } catch (...) {
    rt::ComError error = rt::CurrentAsComError();
    std::fprintf(context.out, "%s\n", ErrorToJson(error).c_str());
    return KindOf(error) == ErrorKind::kBusy ? kExitBusy : kExitError;
  }
}

}  // namespace

CommandSpec CallCommand() {
  return {"call",
          "PROGID METHOD [ARG...] [--dry-run]",
          N_("call METHOD of a new PROGID late bound; each ARG is JSON or @dsn; prints "
             "{\"result\": ..., \"byref\": [...]} or {\"error\": {...}}"),
          RunCall,
          N_("With --dry-run (and --db or --dsn) the call runs inside a transaction of the\n"
             "program, which it joins; the changes are counted and rolled back, and the\n"
             "answer also holds \"dryRun\", \"committed\" and \"changes\".\n"),
          /*writes=*/true};
}

}  // namespace stdcost
