// Standard hour rates of the operation-hours bills.
//
// Once a period's standard costs are settled (the requisition is applied with the
// period closed for costing), the hours already booked are priced at the cost
// type's standard rates, so the operation-cost reports of the period show standard
// manufacturing cost beside the actual. The rate column follows the kind of hours;
// a kind the rate sets do not know leaves the line without a standard rate (NULL)
// rather than pricing it at some other kind's rate.

#include <string>

#include "src/stdcost/effect_blocks.h"

namespace r7m::stdcost {

void AppendHourRateBlock(rt::lumo::TextBuilder& sql, const std::string& cur_year,
                         const std::string& cur_period, const std::string& cost_type_id) {
  auto line = [&sql](const std::string& text) {
    sql.Append(text);
    sql.Append("\r\n");
  };
  line(
      "UPDATE u1 SET u1.FStdHourRate = (CASE v1.FHoursType WHEN 0 THEN v3.FActualRateOfMachine "
      "WHEN 1 THEN v3.FActualRateOfLabor WHEN 2 THEN v3.FMachineSetupRate WHEN 3 THEN "
      "v3.FLaborSetupRate END),");
  line(
      "u1.FStdManuCost = v1.FWorkHours * (CASE v1.FHoursType WHEN 0 THEN v3.FActualRateOfMachine "
      "WHEN 1 THEN v3.FActualRateOfLabor WHEN 2 THEN v3.FMachineSetupRate WHEN 3 THEN "
      "v3.FLaborSetupRate END)");
  line("FROM OPCostHoursEntryCostItem u1");
  line("INNER JOIN OPCostHoursEntry v1 ON u1.FEntryID = v1.FEntryID");
  line("INNER JOIN OPCostHours v2 ON v1.FID = v2.FID");
  line("INNER JOIN StdCost_StdRateSetEntry v3 ON u1.FCostItemID = v3.FCostItemID ");
  line(
      "INNER JOIN  StdCost_StdRateSet v4 ON v3.FID = v4.FID   AND v1.FcostCenterID = "
      "v4.FCostCenterID ");
  line("WHERE v2.FClassTypeID = 1010204 AND v2.FYear = '" + cur_year + "' AND v2.FPeriod = '" +
       cur_period + "' AND v4.FCostTypeID = " + cost_type_id);
  line("UPDATE v1 SET v1.FExtraRate = v4.FExtraRate,v1.FExtraCostItemID = v4.FExtraCostItemID");
  line("FROM OPCostHoursEntry v1");
  line("INNER JOIN OPCostHoursEntryCostItem u1 ON u1.FEntryID = v1.FEntryID");
  line("INNER JOIN OPCostHours v2 ON v1.FID = v2.FID");
  line("INNER JOIN StdCost_StdRateSetEntry v3 ON u1.FCostItemID = v3.FCostItemID");
  line(
      "INNER JOIN  StdCost_StdRateSet v4 ON v3.FID = v4.FID   AND v1.FcostCenterID = "
      "v4.FCostCenterID");
  line("WHERE v2.FClassTypeID = 1010204 AND v2.FYear = '" + cur_year + "' AND v2.FPeriod = '" +
       cur_period + "' AND v4.FCostTypeID =  " + cost_type_id);
}

}  // namespace r7m::stdcost
