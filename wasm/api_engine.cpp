// API methods of the program engine.
#include "engine/numfmt.h"
#include "wasm/api.h"

namespace tvx::api {
namespace {

Unit unitArg(const Json& args) {
  const std::string unit = textArg(args, "unit", "inch");
  if (unit == "inch" || unit == "in") return Unit::Inch;
  if (unit == "mm") return Unit::Millimetre;
  throw BadArgs("'unit' must be inch or mm, not " + unit);
}

}  // namespace

void addEngineMethods(Registry& m) {
  // {value, unit: "inch"|"mm"} -> {text}: a number in the program number style.
  m["programNumber"] = [](const Json& a) {
    return Json{{"text", programNumber(numberArg(a, "value"), unitArg(a))}};
  };
}

}  // namespace tvx::api
