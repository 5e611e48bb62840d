/*
 * Maps each ProgID the suite answers to onto the factory that makes a new instance, so the
 * registry can build the suite's components by name.
 */
#include "suite/components/components.h"

#include "suite/components/almanac.h"
#include "suite/components/bill_code_rule.h"
#include "suite/components/report_cleanup.h"
#include "suite/components/res_loader.h"
#include "suite/components/security_info.h"
#include "suite/components/system_profile.h"

namespace suite {

void RegisterSuiteComponents(rt::Registry& registry) {
  // Callers create objects by these exact strings, so changing one makes that component
  // unreachable under its old name.
  registry.Register("ZephBase.SystemProfile", CreateSystemProfile);
  registry.Register("ZephBase.SecurityInfo", CreateSecurityInfo);
  registry.Register("Almanac.clsAlmanac", CreateAlmanac);
  registry.Register("R7MBillCodeRule.clsBillCodeRule", CreateBillCodeRule);
  registry.Register("R7RESLOADER.Loader", CreateResourceLoader);
  registry.Register("R7MSTDCostRpt.CUpdateData", CreateReportUpdateData);
}

}  // namespace suite
