/*
 * Lets a test replace the components an operation creates. A StandIn puts a factory override in
 * the runtime registry under a progid for exactly its own lifetime, and MakeComponent builds an
 * object answering a single name: its Invoke runs the given callback with the call's arguments,
 * ignores the call kind, and raises a not-supported ComError with the class name as source for
 * every other name.
 */
#include "tests/period/period_support.h"

#include "runtime/com/object.h"

namespace r7m::period::testing {

StandIn::StandIn(const std::string& progid, rt::Factory factory) : progid_(progid) {
  rt::Registry::Instance().Override(progid_, std::move(factory));
}

StandIn::~StandIn() { rt::Registry::Instance().RemoveOverride(progid_); }

namespace {

class OneMethod : public rt::Object {
 public:
  OneMethod(std::string class_name, std::string method,
            std::function<rt::Variant(std::span<rt::Variant>)> body)
      : class_name_(std::move(class_name)), method_(std::move(method)), body_(std::move(body)) {}
  std::string ClassName() const override { return class_name_; }
  rt::Variant Invoke(std::string_view name, rt::CallKind, std::span<rt::Variant> args) override {
    if (!rt::SameText(name, method_)) {
      throw rt::ComError(rt::kErrNotSupported, class_name_,
                         "Object doesn't support this property or method: " + std::string(name));
    }
    return body_(args);
  }

 private:
  std::string class_name_;
  std::string method_;
  std::function<rt::Variant(std::span<rt::Variant>)> body_;
};

}  // namespace

rt::ObjectPtr MakeComponent(const std::string& class_name, const std::string& method,
                            std::function<rt::Variant(std::span<rt::Variant>)> body) {
  return std::make_shared<OneMethod>(class_name, method, std::move(body));
}

}  // namespace r7m::period::testing
