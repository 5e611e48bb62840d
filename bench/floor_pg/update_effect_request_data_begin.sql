-- UpdateEffectRequestData written for PostgreSQL: the calculation test and the profile entry
-- of the first batch. The blocks of the second batch follow in files of their own.
BEGIN;
SELECT 1 FROM StdCost_CostCalCostTypeInfo WHERE FCostTypeID = {CostTypeID};
INSERT INTO t_SystemProfile (FCategory, FKey, FValue, FReadonly, FDescription, FLevel)
  SELECT 'StdCost', 'CarriedCostStartYearPeriod', '{YearPeriod}', 0, '', 2
  WHERE NOT EXISTS (SELECT 1 FROM t_SystemProfile
                    WHERE FCategory = 'StdCost' AND FKey = 'CarriedCostStartYearPeriod');
