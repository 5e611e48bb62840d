-- CheckIsEoPCostVarClosing written for PostgreSQL, per call: the current period and the
-- strategy from the profile, then the settlement rows of that period (strategy 0).
PREPARE stdcost_profile(citext) AS
  SELECT FValue FROM t_SystemProfile WHERE FCategory = 'StdCost' AND FKey = $1;
PREPARE settle_rows(int, int) AS
  SELECT * FROM StdCost_VarSettleMat WHERE FYear = $1 AND FPeriod = $2;
-- call
EXECUTE stdcost_profile('CurrentYear');
EXECUTE stdcost_profile('CurrentPeriod');
EXECUTE stdcost_profile('StdCostStrategy');
EXECUTE settle_rows(:Year, :Period);
