#include "api/api.h"

#include <algorithm>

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
    addBlueprintMethods(m);
    addDesktopMethods(m);
    addMeasureMethods(m);
    return m;
  }();
  return methods;
}

Json failure(const std::string& message) { return Json{{"ok", false}, {"err", message}}; }

// Runs a method the way every front end does: a caller's mistake or a fault inside the method
// comes back as a failure record, never as an exception.
Streamed invoke(const std::string& name, const Json& args, AnalysisState& state) {
  const Registry& methods = registry();
  auto it = methods.find(name);
  if (it == methods.end()) return {failure("unknown method: " + name), {}};
  try {
    Streamed answer = it->second.stream(args.is_null() ? Json::object() : args, state);
    if (!answer.record.is_object()) answer.record = Json{{"value", std::move(answer.record)}};
    if (!answer.record.contains("ok")) answer.record["ok"] = true;
    return answer;
  } catch (const BadArgs& e) {
    return {failure(e.what()), {}};
  } catch (const Json::exception& e) {
    return {failure(std::string("bad arguments for ") + name + ": " + e.what()), {}};
  } catch (const std::exception& e) {
    // A fault inside a method: the caller gets it as a failure naming the method, never a crash.
    return {failure(name + " failed: " + e.what()), {}};
  }
}

// The text of an answer: the record dumped with a mark where each big part goes, the marks
// then replaced by the parts' own text. Inside a JSON string a quote is always escaped, so
// `"key":"\u0001"` with bare quotes can only be the member itself.
std::string writeStreamed(Streamed& answer) {
  for (const RawPart& part : answer.parts) answer.record[part.key] = "\x01";
  // Replacement characters instead of an exception for stray bytes in program text.
  std::string text = answer.record.dump(-1, ' ', false, Json::error_handler_t::replace);
  if (answer.parts.empty()) return text;
  // The record's members come out sorted by name: the marks are found in that order.
  std::sort(answer.parts.begin(), answer.parts.end(),
            [](const RawPart& a, const RawPart& b) { return a.key < b.key; });
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  for (const RawPart& part : answer.parts) {
    const std::string mark = "\"" + part.key + "\":\"\\u0001\"";
    const size_t at = text.find(mark, from);
    if (at == std::string::npos) continue;
    out.append(text, from, at - from);
    out += '"';
    out += part.key;
    out += "\":";
    part.write(out);
    from = at + mark.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

}  // namespace

Json Method::operator()(const Json& args, AnalysisState& state) const {
  Streamed answer = run_(args, state);
  for (const RawPart& part : answer.parts) answer.record[part.key] = part.tree();
  return std::move(answer.record);
}

const char* buildVersion() { return TORNAVIX_VERSION; }

Json call(const std::string& name, const Json& args, AnalysisState& state) {
  Streamed answer = invoke(name, args, state);
  for (const RawPart& part : answer.parts) answer.record[part.key] = part.tree();
  return std::move(answer.record);
}

Json call(const std::string& name, const Json& args) {
  AnalysisState fresh;
  return call(name, args, fresh);
}

std::string callText(const std::string& name, const std::string& argsJson, AnalysisState& state) {
  Json args = Json::parse(argsJson.empty() ? std::string("{}") : argsJson, nullptr, false);
  if (args.is_discarded()) return failure("arguments are not JSON").dump();
  Streamed answer = invoke(name, args, state);
  return writeStreamed(answer);
}

Streamed callStreamed(const std::string& name, const Json& args, AnalysisState& state) {
  return invoke(name, args, state);
}

std::string answerText(Streamed& answer) { return writeStreamed(answer); }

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
