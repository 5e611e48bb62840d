// The suite's security component ("ZephBase.SecurityInfo"), late bound.
#pragma once

#include <string>

#include "runtime/com/object.h"

namespace r7m::platform {

// Creates the component inside the caller's transaction.
rt::ObjectPtr CreateSecurityInfo();

// GetCurrentUserID(context) with the whole context property string, by value.
rt::Variant GetCurrentUserID(const rt::ObjectPtr& security, const std::string& context);

// AccessCheck(context by value, three numbers by reference, True, text by
// reference). The by-reference arguments come back as the component leaves them;
// the result is the component's, unchanged.
rt::Variant AccessCheck(const rt::ObjectPtr& security, const std::string& context,
                        rt::Variant& first, rt::Variant& second, rt::Variant& third,
                        rt::Variant& text);

}  // namespace r7m::platform
