-- ClosePeriod written for SQLite as a tuned native program would do the library's work:
-- the profile reads; the copies of the closing period's standard-data and custom-expense
-- bills one bill at a time (the counter moved once per bill type, one INSERT per bill and
-- per entry, each statement prepared once and run with bound values: the native step
-- named below, in bench/scale/floor_ops.cc); the carried balances, the new current period
-- and the report clean-up; in one transaction. close_period_rows.sql does the same with
-- its copies written as statements of text, close_period_set.sql copies set-based.
BEGIN;
SELECT FValue FROM t_SystemProfile WHERE FCategory = 'StdCost' AND FKey = 'CurrentYear';
SELECT FValue FROM t_SystemProfile WHERE FCategory = 'StdCost' AND FKey = 'CurrentPeriod';
SELECT FValue FROM t_SystemProfile WHERE FCategory = 'GL' AND FKey = 'PeriodCount';

-- @native:copy-bills-row-by-row

-- The rest of the close: close_period_tail.sql.
