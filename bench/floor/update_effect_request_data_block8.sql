-- Block 8: standard hour rates of the period's operation-hours bills.
UPDATE OPCostHoursEntryCostItem AS u1 SET
    FStdHourRate = (CASE v1.FHoursType WHEN 0 THEN v3.FActualRateOfMachine
                    WHEN 1 THEN v3.FActualRateOfLabor WHEN 2 THEN v3.FMachineSetupRate
                    WHEN 3 THEN v3.FLaborSetupRate END),
    FStdManuCost = tsql_mul(v1.FWorkHours, (CASE v1.FHoursType WHEN 0 THEN v3.FActualRateOfMachine
                    WHEN 1 THEN v3.FActualRateOfLabor WHEN 2 THEN v3.FMachineSetupRate
                    WHEN 3 THEN v3.FLaborSetupRate END))
  FROM OPCostHoursEntry AS v1, OPCostHours AS v2, StdCost_StdRateSetEntry AS v3,
       StdCost_StdRateSet AS v4
  WHERE u1.FEntryID = v1.FEntryID AND v1.FID = v2.FID AND u1.FCostItemID = v3.FCostItemID
    AND v3.FID = v4.FID AND v1.FCostCenterID = v4.FCostCenterID
    AND v2.FClassTypeID = 1010204 AND v2.FYear = {Year} AND v2.FPeriod = {Period}
    AND v4.FCostTypeID = {CostTypeID};
UPDATE OPCostHoursEntry AS v1 SET FExtraRate = v4.FExtraRate, FExtraCostItemID = v4.FExtraCostItemID
  FROM OPCostHoursEntryCostItem AS u1, OPCostHours AS v2, StdCost_StdRateSetEntry AS v3,
       StdCost_StdRateSet AS v4
  WHERE u1.FEntryID = v1.FEntryID AND v1.FID = v2.FID AND u1.FCostItemID = v3.FCostItemID
    AND v3.FID = v4.FID AND v1.FCostCenterID = v4.FCostCenterID
    AND v2.FClassTypeID = 1010204 AND v2.FYear = {Year} AND v2.FPeriod = {Period}
    AND v4.FCostTypeID = {CostTypeID};
