/*
 * Creates the report component by ProgID and asks it to delete a data source's cached report data,
 * ignoring the result.
 */
#include "src/context/platform/report_update.h"

#include "runtime/com/registry.h"
#include "src/context/platform/progids.h"

namespace r7m::platform {

rt::ObjectPtr CreateReportUpdateData() { return rt::CreateObject(kReportUpdateDataProgId); }

void DeleteIcInvBelBelDiff(const rt::ObjectPtr& report, const std::string& sDsn) {
  // `sDsn` goes in a temporary Variant, so anything the component writes back through it is lost.
  rt::Call(report, "DeleteIcInvBelBelDiff", {rt::Variant(sDsn)});
}

}  // namespace r7m::platform
