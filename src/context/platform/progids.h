// Programmatic identifiers of everything the library creates outside itself. The
// library reaches the suite's components only through these names, so a site can
// put any replacement in their place through the component registry.
#pragma once

namespace r7m::platform {

inline constexpr char kSystemProfileProgId[] = "ZephBase.SystemProfile";
inline constexpr char kSecurityInfoProgId[] = "ZephBase.SecurityInfo";
inline constexpr char kAlmanacProgId[] = "Almanac.clsAlmanac";
inline constexpr char kBillCodeRuleProgId[] = "R7MBillCodeRule.clsBillCodeRule";
inline constexpr char kResLoaderProgId[] = "R7RESLOADER.Loader";
inline constexpr char kReportUpdateDataProgId[] = "R7MSTDCostRpt.CUpdateData";
// The host's shared property cache; one old call site spells it "MtxSpm...", and
// the registry matches either.
inline constexpr char kSharedPropertyManagerProgId[] = "MTxSpm.SharedPropertyGroupManager.1";

}  // namespace r7m::platform
