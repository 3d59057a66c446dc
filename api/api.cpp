#include "api/api.h"

#include "api/analysis_state.h"
#include "engine/lexer.h"

namespace tvx::api {
namespace {

const Registry& registry() {
  static const Registry methods = [] {
    Registry m;
    m["version"] = [](const Json&) { return Json{{"version", buildVersion()}}; };
    addEngineMethods(m);
    addFormatMethods(m);
    addInterpMethods(m);
    addTextMethods(m);
    addCodeMethods(m);
    addToolMethods(m);
    addSettingsMethods(m);
    addEditorMethods(m);
    addWorkspaceMethods(m);
    addViewMethods(m);
    addSimMethods(m);
    addAnalysisMethods(m);
    addProblemMethods(m);
    addDesignerMethods(m);
    addFormulaMethods(m);
    addTemplateMethods(m);
    addBackupMethods(m);
    addMeasureMethods(m);
    return m;
  }();
  return methods;
}

Json failure(const std::string& message) { return Json{{"ok", false}, {"err", message}}; }

}  // namespace

const char* buildVersion() { return TORNAVIX_VERSION; }

Json call(const std::string& name, const Json& args, AnalysisState& state) {
  const Registry& methods = registry();
  auto it = methods.find(name);
  if (it == methods.end()) return failure("unknown method: " + name);
  try {
    Json answer = it->second(args.is_null() ? Json::object() : args, state);
    if (!answer.is_object()) answer = Json{{"value", std::move(answer)}};
    if (!answer.contains("ok")) answer["ok"] = true;
    return answer;
  } catch (const BadArgs& e) {
    return failure(e.what());
  } catch (const Json::exception& e) {
    return failure(std::string("bad arguments for ") + name + ": " + e.what());
  } catch (const std::exception& e) {
    // A fault inside a method: the caller gets it as a failure naming the method, never a crash.
    return failure(name + " failed: " + e.what());
  }
}

Json call(const std::string& name, const Json& args) {
  AnalysisState fresh;
  return call(name, args, fresh);
}

std::string callText(const std::string& name, const std::string& argsJson, AnalysisState& state) {
  Json args = Json::parse(argsJson.empty() ? std::string("{}") : argsJson, nullptr, false);
  if (args.is_discarded()) return failure("arguments are not JSON").dump();
  // Replacement characters instead of an exception for stray bytes in program text.
  return call(name, args, state).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::vector<std::string> methodNames() {
  std::vector<std::string> names;
  for (const auto& [name, method] : registry()) names.push_back(name);
  return names;
}

double numberArg(const Json& args, const char* name) {
  auto it = args.find(name);
  if (it == args.end() || !it->is_number()) throw BadArgs(std::string("'") + name + "' must be a number");
  return it->get<double>();
}

std::string textArg(const Json& args, const char* name) {
  auto it = args.find(name);
  if (it == args.end() || !it->is_string()) throw BadArgs(std::string("'") + name + "' must be a text");
  // A text saved by a Windows editor may start with a byte-order mark; it is not program text.
  return std::string(withoutByteOrderMark(it->get_ref<const std::string&>()));
}

std::string textArg(const Json& args, const char* name, const std::string& fallback) {
  auto it = args.find(name);
  if (it == args.end() || it->is_null()) return fallback;
  return textArg(args, name);
}

Unit unitArg(const Json& args, const char* name, const char* fallback) {
  const std::string unit = textArg(args, name, fallback);
  if (unit == "inch" || unit == "in") return Unit::Inch;
  if (unit == "mm") return Unit::Millimetre;
  throw BadArgs(std::string("'") + name + "' must be inch or mm, not " + unit);
}

}  // namespace tvx::api
