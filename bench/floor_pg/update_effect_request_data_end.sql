-- The end of UpdateEffectRequestData: everything commits together.
COMMIT;
