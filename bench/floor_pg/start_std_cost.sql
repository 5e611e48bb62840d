-- StartStdCost written for PostgreSQL, on an account set whose inventory initialisation is
-- closed: the profile reads, the checks, the period's dates, the voucher check, the
-- switch to standard costing and the set-up procedure's work, in one transaction.
BEGIN;
SELECT FValue FROM t_SystemProfile WHERE FCategory = 'IC' AND FKey = 'ICClosed';
SELECT count(1) FROM t_ICItem WHERE FTrack <> 81;
SELECT FValue FROM t_SystemProfile WHERE FCategory = 'IC' AND FKey = 'MakeZanGuVoucher';
SELECT FValue FROM t_SystemProfile WHERE FCategory = 'IC' AND FKey = 'CurrentYear';
SELECT FValue FROM t_SystemProfile WHERE FCategory = 'IC' AND FKey = 'CurrentPeriod';
SELECT FPeriodStart, FPeriodEnd FROM t_PeriodDate WHERE FYear = {Year} AND FPeriod = {Period};
SELECT * FROM (SELECT 1 FROM t_Voucher WHERE FYear = {Year} AND FPeriod = {Period} AND FTranType = 820 LIMIT 1) AS voucher
UNION ALL
SELECT * FROM (SELECT 1 FROM t_MakeVouchTemp WHERE FYear = {Year} AND FPeriod = {Period} LIMIT 1) AS vouch_temp
UNION ALL
SELECT * FROM (SELECT 1 FROM ICStockBill WHERE coalesce(FVchInterID, 0) > 0
               AND FDate >= '2011-09-01 00:00:00' AND FDate < '2011-10-01 00:00:00' LIMIT 1) AS posted_bill;
UPDATE t_SubMessage SET FName = '标准成本法' WHERE FInterID = 81;
UPDATE t_ICItem SET FStandardCost = FPlanPrice;
UPDATE t_ICItem SET FPOVAcctID = FAPAcctID;
UPDATE t_ICItem SET FTrack = 81;
UPDATE t_SystemProfile SET FValue = '0' WHERE FCategory = 'StdCost' AND FKey = 'StdCostStrategy';
UPDATE t_BASE_CostCenter AS t1 SET FDeleted = 1
  FROM t_SubMessage AS t2 WHERE t1.FCCType = t2.FInterID AND t2.FTypeID = 629 AND t2.FID = 2;
UPDATE t_Item AS t3 SET FDeleted = 1
  FROM t_BASE_CostCenter AS t1, t_SubMessage AS t2
  WHERE t1.FCCType = t2.FInterID AND t3.FItemID = t1.FItemID AND t2.FTypeID = 629 AND t2.FID = 2;
-- p_scm_StandardCost
INSERT INTO t_SystemProfile (FCategory, FKey, FValue, FReadonly, FDescription, FLevel)
  SELECT 'StdCost', 'CurrentYear', FValue, 0, '标准成本当前会计年度', 0 FROM t_SystemProfile
  WHERE FCategory = 'IC' AND FKey = 'CurrentYear'
    AND NOT EXISTS (SELECT 1 FROM t_SystemProfile WHERE FCategory = 'StdCost' AND FKey = 'CurrentYear');
INSERT INTO t_SystemProfile (FCategory, FKey, FValue, FReadonly, FDescription, FLevel)
  SELECT 'StdCost', 'CurrentPeriod', FValue, 0, '标准成本当前会计期间', 0 FROM t_SystemProfile
  WHERE FCategory = 'IC' AND FKey = 'CurrentPeriod'
    AND NOT EXISTS (SELECT 1 FROM t_SystemProfile WHERE FCategory = 'StdCost' AND FKey = 'CurrentPeriod');
INSERT INTO t_SystemProfile (FCategory, FKey, FValue, FReadonly, FDescription, FLevel)
  SELECT 'StdCost', 'StdCostStrategy', '0', 0, '标准成本差异分配策略', 0
  WHERE NOT EXISTS (SELECT 1 FROM t_SystemProfile WHERE FCategory = 'StdCost' AND FKey = 'StdCostStrategy');
INSERT INTO StdCost_CostType (FID, FNumber, FName, FSystemDefineCheck)
  SELECT 1, '01', '标准成本', 1 WHERE NOT EXISTS (SELECT 1 FROM StdCost_CostType WHERE FID = 1);
INSERT INTO t_ICItemStandard (FItemID, FStandardCost, FPOVAcctID)
  SELECT FItemID, FStandardCost, FPOVAcctID FROM t_ICItem AS i
  WHERE NOT EXISTS (SELECT 1 FROM t_ICItemStandard AS s WHERE s.FItemID = i.FItemID);
INSERT INTO t_ICItemMaterial (FItemID, FPlanPrice, FAPAcctID)
  SELECT FItemID, FPlanPrice, FAPAcctID FROM t_ICItem AS i
  WHERE NOT EXISTS (SELECT 1 FROM t_ICItemMaterial AS m WHERE m.FItemID = i.FItemID);
COMMIT;
