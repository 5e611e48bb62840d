-- ClosePeriod written for SQLite, doing what the library's contract makes it do: the
-- profile reads; the copies of the closing period's standard-data and custom-expense
-- bills one bill at a time (the counter moved once per bill type, one INSERT per bill and
-- per entry, each statement prepared once and run with bound values: the native step
-- named below, in bench/scale/floor_ops.cc); the carried balances, the new current period
-- and the report clean-up; in one transaction. close_period_set.sql copies set-based.
BEGIN;
SELECT FValue FROM t_SystemProfile WHERE FCategory = 'StdCost' AND FKey = 'CurrentYear';
SELECT FValue FROM t_SystemProfile WHERE FCategory = 'StdCost' AND FKey = 'CurrentPeriod';
SELECT FValue FROM t_SystemProfile WHERE FCategory = 'GL' AND FKey = 'PeriodCount';

-- @native:copy-bills-row-by-row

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
