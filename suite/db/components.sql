-- Tables of the suite's security component ("ZephBase.SecurityInfo"): the account set's
-- users and their rights. Run after schema.sql. Batches are separated by lines holding only GO.

-- One row per user. FName is what a context's "UserName" gives; an administrator
-- (FAdministrator = 1) passes every access check.
CREATE TABLE t_User
(
    FUserID         INT             NOT NULL PRIMARY KEY,
    FName           NVARCHAR(80)    NOT NULL,
    FAdministrator  SMALLINT        NOT NULL DEFAULT 0
)
GO
CREATE UNIQUE INDEX ix_t_User_Name ON t_User (FName)
GO

-- Rights of a user on one object: FObjectType and FObjectID name the object (for example a
-- module and one of its functions), FAccessMask is a bit mask of the rights held. A check asks
-- for a mask and passes when every asked bit is held; rows for the same object add up.
CREATE TABLE t_AccessRight
(
    FUserID         INT             NOT NULL,
    FObjectType     INT             NOT NULL,
    FObjectID       INT             NOT NULL,
    FAccessMask     INT             NOT NULL DEFAULT 0
)
GO
CREATE INDEX ix_t_AccessRight_User ON t_AccessRight (FUserID, FObjectType, FObjectID)
GO

-- A new account set has one user, its administrator.
INSERT INTO t_User (FUserID, FName, FAdministrator) VALUES (1, 'Administrator', 1)
GO
