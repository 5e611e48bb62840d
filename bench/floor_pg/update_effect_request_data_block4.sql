-- Block 4: standard data of the items.
UPDATE t_ICItemStandard AS u1 SET FStandardCost = v1.FCurPrice
  FROM StdCost_EffectRequisitionEntry AS v1
  WHERE u1.FItemID = v1.FItemID AND v1.FID = {InterID};
UPDATE t_ICItemStandard AS u1 SET FCBAppendRate = v1.FSurcharge, FCBAppendProject = v1.FSurCostItemID
  FROM StdCost_ItemStdPriceEntry AS v1 JOIN StdCost_ItemStdPrice AS v2 ON v1.FID = v2.FID
  WHERE u1.FItemID = v1.FItemID AND v2.FCostTypeID = {CostTypeID};
UPDATE t_ICItemStandard AS u1 SET FCostBOMID = v1.FBomInterID
  FROM (SELECT DISTINCT FItemID, FBomInterID FROM StdCost_BomSetupEntry
        WHERE FID IN (SELECT FID FROM StdCost_BomSetup WHERE FCostTypeID = {CostTypeID})) AS v1
  WHERE u1.FItemID = v1.FItemID;
UPDATE t_ICItemStandard AS u1 SET FCBRouting = v1.FRoutingID
  FROM (SELECT DISTINCT FItemID, FRoutingID FROM StdCost_RoutingSetEntry
        WHERE FID IN (SELECT FID FROM StdCost_RoutingSet WHERE FCostTypeID = {CostTypeID})) AS v1
  WHERE u1.FItemID = v1.FItemID;
UPDATE t_ICItemStandard AS u1 SET FOutMachFee = v1.FAmount
  FROM (SELECT DISTINCT FItemID, FAmount FROM StdCost_WGStdMachiningEntry
        WHERE FID IN (SELECT FID FROM StdCost_WGStdMachining WHERE FCostTypeID = {CostTypeID})) AS v1
  WHERE u1.FItemID = v1.FItemID;
