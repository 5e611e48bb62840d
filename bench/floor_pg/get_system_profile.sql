-- GetSystemProfile written for PostgreSQL, per call: one profile value, in a transaction
-- of its own, as every call of the service class runs in one (its class requires a
-- transaction; the host serialises its transactions with an advisory lock that travels
-- with the first statement). The statement is prepared once for the session (above the
-- call marker); every call begins, locks and executes it in one message, then commits.
PREPARE get_profile(citext, citext) AS
  SELECT FValue FROM t_SystemProfile WHERE FCategory = $1 AND FKey = $2;
-- call
BEGIN \; SELECT pg_advisory_xact_lock(7226117123463757) \; EXECUTE get_profile(:'Category', :'Key');
COMMIT;
