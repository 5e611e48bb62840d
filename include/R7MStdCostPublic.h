// R7MStdCostPublic: the standard-cost library, as a caller includes it.
//
//   #include <R7MStdCostPublic.h>
//
// compiled with the include folder of the installed package (find_package's
// R7MStdCostPublic::R7MStdCostPublic target or `pkg-config --cflags R7MStdCostPublic`)
// and linked against libR7MStdCostPublic and libr7m_runtime. C++20.
//
// What it gives:
//   r7m::CMStdCostPublic    the standard-cost service: enable standard costing, profile
//                           values, make and apply effect requisitions
//   r7m::CPeriodic          the period operations: check, close, set the current period
//   rt::Variant, rt::lumo::Dictionary, rt::ComError
//                           the values, the dctPara dictionary and the errors they use
//   rt::host::RunTransactional
//                           one transaction around several calls (each call otherwise
//                           commits on its own)
//   rt::data::Connection    the data access the library itself uses, for reading results
//   r7m::defaults           the values a caller may leave to the account set (next
//                           requisition identifier, bill number, period dates): see
//                           R7MStdCostDefaults.h
//
// Every operation takes the context property string of the suite ("ConnectString=
// {Provider=SQLite;Data Source=acct.db};UserName=...;UserID=...;..."), the same text
// the program's --dsn takes. Components of the suite (system profile, bill code rule,
// translations) are loaded from the package's own folder on first use; nothing else
// needs configuring.
#pragma once

#include "runtime/com/error.h"
#include "runtime/com/registry.h"
#include "runtime/com/variant.h"
#include "runtime/data/ado.h"
#include "runtime/host/transaction.h"
#include "runtime/lumo/lumo.h"
#include "src/period/c_periodic.h"
#include "src/stdcost/cm_std_cost_public.h"
