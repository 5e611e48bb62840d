-- GetSystemProfile written for SQLite: one profile value, per call.
SELECT FValue FROM t_SystemProfile WHERE FCategory = :Category AND FKey = :Key;
