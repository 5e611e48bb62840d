-- Stored procedures of the suite database. Each CREATE PROCEDURE stands alone in its batch;
-- batches are separated by lines holding only GO. The names are listed in t_SupportedProc
-- (refdata.sql), where the capability cache looks them up.

-- p_scm_StandardCost: the database's part of enabling standard costing, run by StartStdCost
-- after it has switched every item to planned-price costing (FTrack 81), copied plan prices
-- into FStandardCost and set "StdCost" "StdCostStrategy" to 0 where that entry exists.
--
-- Everything here only adds what is missing, so running it again changes nothing:
--   1. "StdCost" "CurrentYear" and "CurrentPeriod": when missing, created from the inventory
--      period ("IC" "CurrentYear"/"CurrentPeriod"); an account set without an inventory period
--      takes the ledger's ("GL"). With neither, the entry is not created.
--   2. "StdCost" "StdCostStrategy": created with 0 when missing (the caller's update of it
--      cannot create it).
--   3. Cost type 1, the system-defined standard cost type in force, in StdCost_CostType.
--   4. A row in t_ICItemStandard and in t_ICItemMaterial for every item that lacks one, taken
--      from the item, so that the standard-cost updates that work on those tables reach every
--      item. Existing rows are left as they are.
-- No argument, no result set, RETURN 0.
CREATE PROCEDURE p_scm_StandardCost
AS
BEGIN
    SET NOCOUNT ON

    DECLARE @FYear NVARCHAR(255)
    DECLARE @FPeriod NVARCHAR(255)

    SELECT @FYear = FValue FROM t_SystemProfile WHERE FCategory = 'IC' AND FKey = 'CurrentYear'
    SELECT @FPeriod = FValue FROM t_SystemProfile WHERE FCategory = 'IC' AND FKey = 'CurrentPeriod'
    IF @FYear IS NULL OR @FPeriod IS NULL
    BEGIN
        SELECT @FYear = FValue FROM t_SystemProfile WHERE FCategory = 'GL' AND FKey = 'CurrentYear'
        SELECT @FPeriod = FValue FROM t_SystemProfile WHERE FCategory = 'GL' AND FKey = 'CurrentPeriod'
    END

    IF @FYear IS NOT NULL
    BEGIN
        IF NOT EXISTS (SELECT 1 FROM t_SystemProfile WHERE FCategory = 'StdCost' AND FKey = 'CurrentYear')
        BEGIN
            INSERT INTO t_SystemProfile (FCategory, FKey, FValue, FReadonly, FDescription, FLevel)
            VALUES ('StdCost', 'CurrentYear', @FYear, 0, N'标准成本当前会计年度', 0)
        END
    END

    IF @FPeriod IS NOT NULL
    BEGIN
        IF NOT EXISTS (SELECT 1 FROM t_SystemProfile WHERE FCategory = 'StdCost' AND FKey = 'CurrentPeriod')
        BEGIN
            INSERT INTO t_SystemProfile (FCategory, FKey, FValue, FReadonly, FDescription, FLevel)
            VALUES ('StdCost', 'CurrentPeriod', @FPeriod, 0, N'标准成本当前会计期间', 0)
        END
    END

    IF NOT EXISTS (SELECT 1 FROM t_SystemProfile WHERE FCategory = 'StdCost' AND FKey = 'StdCostStrategy')
    BEGIN
        INSERT INTO t_SystemProfile (FCategory, FKey, FValue, FReadonly, FDescription, FLevel)
        VALUES ('StdCost', 'StdCostStrategy', '0', 0, N'标准成本差异分配策略', 0)
    END

    IF NOT EXISTS (SELECT 1 FROM StdCost_CostType WHERE FID = 1)
    BEGIN
        INSERT INTO StdCost_CostType (FID, FNumber, FName, FSystemDefineCheck)
        VALUES (1, '01', N'标准成本', 1)
    END

    INSERT INTO t_ICItemStandard (FItemID, FStandardCost, FPOVAcctID)
    SELECT i.FItemID, i.FStandardCost, i.FPOVAcctID FROM t_ICItem i
    WHERE NOT EXISTS (SELECT 1 FROM t_ICItemStandard s WHERE s.FItemID = i.FItemID)

    INSERT INTO t_ICItemMaterial (FItemID, FPlanPrice, FAPAcctID)
    SELECT i.FItemID, i.FPlanPrice, i.FAPAcctID FROM t_ICItem i
    WHERE NOT EXISTS (SELECT 1 FROM t_ICItemMaterial m WHERE m.FItemID = i.FItemID)

    RETURN 0
END
GO

-- sp_PeriodFromDate: the ledger period that holds a date.
--   @FDate    DATETIME, input: the date; its time of day is ignored.
--   @FYear    INT OUTPUT: the period's year.
--   @FPeriod  INT OUTPUT: the period's number within the year.
-- Callers bind the three positionally: the date, then the two outputs. A date outside the
-- calendar (t_PeriodDate) gives year 0 and period 0 and RETURN 1; a date inside it RETURN 0.
CREATE PROCEDURE sp_PeriodFromDate
    @FDate DATETIME,
    @FYear INT OUTPUT,
    @FPeriod INT OUTPUT
AS
BEGIN
    SET NOCOUNT ON

    DECLARE @FDay DATETIME
    SET @FDay = CONVERT(CHAR(10), @FDate, 120)
    SET @FYear = 0
    SET @FPeriod = 0

    SELECT @FYear = FYear, @FPeriod = FPeriod
    FROM t_PeriodDate
    WHERE FPeriodStart <= @FDay AND FPeriodEnd >= @FDay

    IF @FPeriod = 0
    BEGIN
        RETURN 1
    END
    RETURN 0
END
GO

-- sp_ObjectInUsed: whether a base item is used by any record, so that it may not be deleted.
--   @FItemClassID INT, input: the item's class (4 for materials).
--   @FItemID      INT, input: the item (t_Item.FItemID).
-- RETURN 1 when the item is in use, 0 when it is not; no output parameters, no result set.
-- Callers bind the return value first, then the two inputs in this order.
-- In use means: part of an item-detail combination of its class; for a material, named by a
-- stock bill, an inventory or opening balance, work in process, a standard price, an effect
-- requisition or a calculation result; for a cost centre, named by standard data, a balance,
-- work in process, a rate set or an hours entry.
CREATE PROCEDURE sp_ObjectInUsed
    @FItemClassID INT,
    @FItemID INT
AS
BEGIN
    SET NOCOUNT ON

    IF EXISTS (SELECT 1 FROM t_ItemDetailV WHERE FItemClassID = @FItemClassID AND FItemID = @FItemID)
    BEGIN
        RETURN 1
    END

    IF @FItemClassID = 4
    BEGIN
        IF EXISTS (SELECT 1 FROM ICStockBillEntry WHERE FItemID = @FItemID)
        BEGIN
            RETURN 1
        END
        IF EXISTS (SELECT 1 FROM ICInvBal WHERE FItemID = @FItemID)
        BEGIN
            RETURN 1
        END
        IF EXISTS (SELECT 1 FROM ICInvInitial WHERE FItemID = @FItemID)
        BEGIN
            RETURN 1
        END
        IF EXISTS (SELECT 1 FROM StdCost_ObjDetail WHERE FMaterielID = @FItemID)
        BEGIN
            RETURN 1
        END
        IF EXISTS (SELECT 1 FROM StdCost_ItemStdPriceEntry WHERE FItemID = @FItemID)
        BEGIN
            RETURN 1
        END
        IF EXISTS (SELECT 1 FROM StdCost_EffectRequisitionEntry WHERE FItemID = @FItemID)
        BEGIN
            RETURN 1
        END
        IF EXISTS (SELECT 1 FROM StdCost_CostCalResult WHERE FItemID = @FItemID)
        BEGIN
            RETURN 1
        END
    END

    IF EXISTS (SELECT 1 FROM t_BASE_CostCenter c INNER JOIN t_Item i ON i.FItemID = c.FItemID
               WHERE c.FItemID = @FItemID AND i.FItemClassID = @FItemClassID)
    BEGIN
        IF EXISTS (SELECT 1 FROM StdCost_StandardDataEntry WHERE FCostCenterID = @FItemID)
        BEGIN
            RETURN 1
        END
        IF EXISTS (SELECT 1 FROM StdCost_CustomExpStdDataEntry WHERE FCostCenterID = @FItemID)
        BEGIN
            RETURN 1
        END
        IF EXISTS (SELECT 1 FROM StdCostBalance WHERE FCostCenterID = @FItemID)
        BEGIN
            RETURN 1
        END
        IF EXISTS (SELECT 1 FROM StdCost_ObjDetail WHERE FCostCenterID = @FItemID)
        BEGIN
            RETURN 1
        END
        IF EXISTS (SELECT 1 FROM StdCost_StdRateSet WHERE FCostCenterID = @FItemID)
        BEGIN
            RETURN 1
        END
        IF EXISTS (SELECT 1 FROM OPCostHoursEntry WHERE FCostCenterID = @FItemID)
        BEGIN
            RETURN 1
        END
    END

    RETURN 0
END
GO
