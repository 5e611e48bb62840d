-- Block 3: planned price of the items.
UPDATE t_ICItemMaterial AS u1 SET FPlanPrice = v1.FCurPrice
  FROM StdCost_EffectRequisitionEntry AS v1
  WHERE u1.FItemID = v1.FItemID AND v1.FID = {InterID};
