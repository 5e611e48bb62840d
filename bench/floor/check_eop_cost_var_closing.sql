-- CheckIsEoPCostVarClosing written for SQLite, per call, in a transaction of its own as
-- every call of the period class runs in one: the current period and the strategy from
-- the profile, then the settlement rows of that period (strategy 0).
BEGIN IMMEDIATE;
SELECT FValue FROM t_SystemProfile WHERE FCategory = 'StdCost' AND FKey = 'CurrentYear';
SELECT FValue FROM t_SystemProfile WHERE FCategory = 'StdCost' AND FKey = 'CurrentPeriod';
SELECT FValue FROM t_SystemProfile WHERE FCategory = 'StdCost' AND FKey = 'StdCostStrategy';
SELECT * FROM StdCost_VarSettleMat WHERE FYear = :Year AND FPeriod = :Period;
COMMIT;
