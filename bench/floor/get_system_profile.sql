-- GetSystemProfile written for SQLite: one profile value, per call, in a transaction of
-- its own, as every call of the service class runs in one (its class requires a
-- transaction; on SQLite the host begins it with BEGIN IMMEDIATE).
BEGIN IMMEDIATE;
SELECT FValue FROM t_SystemProfile WHERE FCategory = :Category AND FKey = :Key;
COMMIT;
