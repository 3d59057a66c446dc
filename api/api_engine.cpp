// API methods of the program engine.
#include "api/api.h"
#include "engine/numfmt.h"

namespace tvx::api {
namespace {}  // namespace

void addEngineMethods(Registry& m) {
  // {value, unit: "inch"|"mm"} -> {text}: a number in the program number style.
  m["programNumber"] = [](const Json& a) {
    return Json{{"text", programNumber(numberArg(a, "value"), unitArg(a))}};
  };
}

}  // namespace tvx::api
