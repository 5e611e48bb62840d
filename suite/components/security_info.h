// "ZephBase.SecurityInfo": who the caller is and what the caller may do.
//
// Users are rows of t_User (FUserID, FName, FAdministrator); rights are rows of
// t_AccessRight (FUserID, FObjectType, FObjectID, FAccessMask), a bit mask of the
// rights a user holds on one object. Several rows for the same object add up.
//
//   GetCurrentUserID(sDsn) -> Long: the context's "UserID" when it has one (a whole
//     number, else 13; the context is the host's word, so it is not looked up);
//     otherwise its "UserName" looked up in t_User (letter case ignored; unknown
//     name: kErrUnknownUser); neither key: 5.
//   AccessCheck(sDsn, objectType&, objectID&, rights&, raise, text&) -> Boolean:
//     True when the current user holds every bit of `rights` (a positive mask) on the
//     object, or is an administrator (FAdministrator = 1). Otherwise, when `raise` is
//     True (or omitted), raises kErrAccessDenied (70) whose description names the user,
//     the object, the rights and `text` (what the caller was about to do); when
//     `raise` is False, writes that message into `text` and returns False. Arguments
//     that are not whole numbers raise 13, a mask below 1 raises 5.
//
// Thread safety: instances keep no state; one per thread, as the host gives them.
#pragma once

#include "runtime/com/object.h"

namespace suite {

rt::ObjectPtr CreateSecurityInfo();

}  // namespace suite
