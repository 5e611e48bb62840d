-- CheckIsEoPCostVarClosing written for PostgreSQL, per call, in a transaction of its own
-- as every call of the period class runs in one (begun, and locked as the host locks
-- its transactions, with the first statement): the current period and the strategy from
-- the profile, then the settlement rows of that period (strategy 0).
PREPARE stdcost_profile(citext) AS
  SELECT FValue FROM t_SystemProfile WHERE FCategory = 'StdCost' AND FKey = $1;
PREPARE settle_rows(int, int) AS
  SELECT * FROM StdCost_VarSettleMat WHERE FYear = $1 AND FPeriod = $2;
-- call
BEGIN \; SELECT pg_advisory_xact_lock(7226117123463757) \; EXECUTE stdcost_profile('CurrentYear');
EXECUTE stdcost_profile('CurrentPeriod');
EXECUTE stdcost_profile('StdCostStrategy');
EXECUTE settle_rows(:Year, :Period);
COMMIT;
