-- UpdateICSystemProfile written for PostgreSQL: the same twelve profile updates, the two
-- item standard updates and the template rename, in one transaction.
BEGIN;
UPDATE t_SystemProfile SET FValue = '1' WHERE FCategory = 'IC' AND FKey = 'CheckBillPosted';
UPDATE t_SystemProfile SET FValue = '0' WHERE FCategory = 'IC' AND FKey = 'CalculateType';
UPDATE t_SystemProfile SET FValue = '0' WHERE FCategory = 'IC' AND FKey = 'TransferBillType';
UPDATE t_SystemProfile SET FValue = '1' WHERE FCategory = 'IC' AND FKey = 'IsShowStockData';
UPDATE t_SystemProfile SET FValue = '3' WHERE FCategory = 'IC' AND FKey = 'AdjustPrice';
UPDATE t_SystemProfile SET FValue = '1' WHERE FCategory = 'IC' AND FKey = 'IsTranRePrice';
UPDATE t_SystemProfile SET FValue = '3' WHERE FCategory = 'IC' AND FKey = 'NoOriginPrice';
UPDATE t_SystemProfile SET FValue = '3' WHERE FCategory = 'IC' AND FKey = 'NegPrice';
UPDATE t_SystemProfile SET FValue = '1' WHERE FCategory = 'IC' AND FKey = 'ReproducePrice';
UPDATE t_SystemProfile SET FValue = '0' WHERE FCategory = 'IC' AND FKey = 'ZanGuDiffMethod';
UPDATE t_SystemProfile SET FValue = '0' WHERE FCategory = 'IC' AND FKey = 'MakeZanGuVoucher';
UPDATE t_SystemProfile SET FValue = '0' WHERE FCategory = 'IC' AND FKey = 'NoAmountRedBlueBill';
UPDATE t_ICItemStandard AS s SET FStandardCost = t.FPlanPrice
  FROM t_ICItemMaterial AS t WHERE s.FItemID = t.FItemID;
UPDATE t_ICItemStandard AS s SET FPOVAcctID = t.FAPAcctID
  FROM t_ICItemMaterial AS t WHERE s.FItemID = t.FItemID;
UPDATE ICListTemplate SET FName = '差异调整单', FName_CHT = '差異調整單', FName_EN = 'difference Adjustment'
  WHERE FName = '成本调整';
COMMIT;
