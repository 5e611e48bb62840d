-- Block 5: stock bills at the new cost.
UPDATE ICStockBillEntry AS u1 SET
    FPrice = v2.FCurPrice,
    FAmount = round(tsql_mul(u1.FQty, v2.FCurPrice), 2),
    FAuxPrice = round(tsql_mul(v2.FCurPrice, tsql_add(ifnull(v3.FCoefficient, 1), ifnull(v3.FScale, 0))),
                      v4.FPriceDecimal),
    FPlanPrice = v2.FCurPrice,
    FPlanAmount = round(tsql_mul(u1.FQty, v2.FCurPrice), 2),
    FAuxPlanPrice = round(tsql_mul(v2.FCurPrice, tsql_add(ifnull(v3.FCoefficient, 1), ifnull(v3.FScale, 0))),
                          v4.FPriceDecimal)
  FROM ICStockBill AS v1, StdCost_EffectRequisitionEntry AS v2, t_MeasureUnit AS v3,
       t_ICItem AS v4
  WHERE u1.FInterID = v1.FInterID AND u1.FItemID = v2.FItemID
    AND u1.FUnitID = v3.FMeasureUnitID AND u1.FItemID = v4.FItemID
    AND (v1.FTranType IN (2, 10, 21, 24, 28, 29, 40, 41, 43)
         OR (v1.FTranType = 1 AND ifnull(u1.FSourceInterID, 0) = 0))
    AND v1.FDate >= '{DateBegin} 00:00:00'
    AND v2.FID = {InterID};
