-- GetSystemProfile written for PostgreSQL, per call: one profile value. The statement is
-- prepared once for the session (above the call marker); every call executes it.
PREPARE get_profile(citext, citext) AS
  SELECT FValue FROM t_SystemProfile WHERE FCategory = $1 AND FKey = $2;
-- call
EXECUTE get_profile(:'Category', :'Key');
