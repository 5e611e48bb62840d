-- Block 1: opening work in process; balances only raised; adjustment bills audited.
UPDATE StdCost_ObjDetail AS u1 SET FPrice = v1.FCurPrice
  FROM StdCost_EffectRequisitionEntry AS v1
  WHERE u1.FMaterielID = v1.FItemID AND u1.FYear = {Year} AND u1.FPeriod = {Period}
    AND v1.FID = {InterID} AND v1.FInventoryType = 2;
UPDATE StdCost_ObjDetail AS u1
  SET FUsedAmount = tsql_mul(ifnull(u1.FPrice, 0),
                              tsql_add(ifnull(u1.FBegUnInQty, 0), ifnull(u1.FBegUnOutQty, 0)))
  FROM StdCost_EffectRequisitionEntry AS v1
  WHERE u1.FMaterielID = v1.FItemID AND u1.FYear = {Year} AND u1.FPeriod = {Period}
    AND v1.FID = {InterID} AND v1.FInventoryType = 2;
UPDATE OPCostInitBalance AS u1 SET FBegBal = v1.FUsedAmount
  FROM (SELECT FICMOInterID, FCostObjID, FCostCenterID, FCostItemID,
               tsql_sum(FUsedAmount) AS FUsedAmount
        FROM StdCost_ObjDetail GROUP BY FICMOInterID, FCostObjID, FCostCenterID, FCostItemID) AS v1
  WHERE u1.FICMOInterID = v1.FICMOInterID AND u1.FCostObjID = v1.FCostObjID
    AND u1.FCostCenterID = v1.FCostCenterID AND u1.FCostItemID = v1.FCostItemID
    AND tsql_compare(v1.FUsedAmount, u1.FBegBal) > 0;
UPDATE ICPlanAdjPrice SET FCheckerID = {UserID}, FStatus = 1,
    FCheckDate = datetime('now', 'localtime')
  WHERE FInterID IN ({InvTypeInterIDs});
