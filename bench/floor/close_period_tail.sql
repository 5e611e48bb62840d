-- The end of ClosePeriod written for SQLite, after the copies of either floor
-- (close_period_rows.sql, close_period_set.sql): the carried balances, the new current
-- period and the report clean-up, and the commit of the transaction they began.
-- Balances carried forward.
DELETE FROM StdCostBalance WHERE FYear = {NewYear} AND FPeriod = {NewPeriod} AND FTypeID IN (1, 2);
INSERT INTO StdCostBalance (FYearPeriod, FYear, FPeriod, FICMOInterID, FCostCenterID,
    FCostItemID, FQty, FBegNotStockQty, FBegBal, FTypeID, FCostObjID, FIsOut)
  SELECT '{NewYearPeriod}', {NewYear}, {NewPeriod}, FICMOInterID, FCostCenterID, FCostItemID,
         FOnlnQty, FNotStockQty, FEndBal, 1, FCostObjID, FIsOut
  FROM StdCostBalance WHERE FYear = {Year} AND FPeriod = {Period} AND FTypeID = 3;
INSERT INTO StdCostBalance (FYearPeriod, FYear, FPeriod, FICMOInterID, FCostCenterID,
    FCostItemID, FQty, FBegNotStockQty, FBegBal, FTypeID, FCostObjID, FIsOut)
  SELECT '{NewYearPeriod}', {NewYear}, {NewPeriod}, FICMOInterID, FCostCenterID, FCostItemID,
         FOnlnQty, FNotStockQty, FEndBal, 2, FCostObjID, FIsOut
  FROM StdCostBalance WHERE FYear = {Year} AND FPeriod = {Period} AND FTypeID = 4;

-- The new current period.
UPDATE t_SystemProfile SET FValue = '{NewYear}' WHERE FCategory = 'stdcost' AND FKey = 'CurrentYear';
UPDATE t_SystemProfile SET FValue = '{NewPeriod}' WHERE FCategory = 'stdcost' AND FKey = 'CurrentPeriod';

-- The report's clean-up, from the closed period on.
SELECT FValue FROM t_SystemProfile WHERE FCategory = 'StdCost' AND FKey = 'CurrentYear';
SELECT FValue FROM t_SystemProfile WHERE FCategory = 'StdCost' AND FKey = 'CurrentPeriod';
DELETE FROM StdCost_RptInvBalDiff WHERE FYear > {Year} OR (FYear = {Year} AND FPeriod >= {Period});
COMMIT;
