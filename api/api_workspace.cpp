// API methods of the workspace: reading the stored record at start, building it for storage,
// the dirty rule, the file-name rule, the checks on opened files and the example set-ups.
#include "api/api.h"
#include "api/workspace.h"

namespace tvx::api {

void addWorkspaceMethods(Registry& m) {
  // {record: text or null, markers: [keys already set], defS: object or null}
  //   -> {status, message, record, start, done, defS}
  m["workspaceRead"] = [](const Json& a) {
    std::string text;
    if (a.contains("record") && a["record"].is_string()) text = a["record"].get<std::string>();
    std::set<std::string> markers;
    if (a.contains("markers") && a["markers"].is_array())
      for (const Json& k : a["markers"])
        if (k.is_string()) markers.insert(k.get<std::string>());
    const WorkspaceStart w = readWorkspace(text, markers, a.value("defS", Json()));
    return Json{{"status", w.status}, {"message", w.message}, {"record", w.record},
                {"start", w.start},   {"done", w.done},       {"defS", w.defaultMachine}};
  };
  // {live: the members and the full tab records} -> {record}
  m["workspaceBuild"] = [](const Json& a) {
    if (!a.contains("live") || !a["live"].is_object()) throw BadArgs("'live' must be the workspace members");
    return Json{{"record", buildWorkspace(a["live"])}};
  };
  // {tabs: [{text, saved}]} -> {dirty: [0/1 per tab]}
  m["tabsDirty"] = [](const Json& a) {
    if (!a.contains("tabs") || !a["tabs"].is_array()) throw BadArgs("'tabs' must be a list");
    Json dirty = Json::array();
    for (const Json& t : a["tabs"])
      dirty.push_back(isDirty(t.is_object() ? t.value("text", "") : "",
                              t.is_object() && t.contains("saved") && t["saved"].is_string()
                                  ? t["saved"].get<std::string>()
                                  : "")
                          ? 1
                          : 0);
    return Json{{"dirty", dirty}};
  };
  // {name, text} -> {name}
  m["saveFileName"] = [](const Json& a) {
    return Json{{"name", saveFileName(textArg(a, "name", ""), textArg(a, "text", ""))}};
  };
  // {name, n} -> {name}
  m["copyFileName"] = [](const Json& a) {
    const double n = numberArg(a, "n");
    if (n < 2 || n > 199) throw BadArgs("'n' must be 2–199");
    return Json{{"name", copyFileName(textArg(a, "name"), static_cast<int>(n))}};
  };
  // {size} -> {refusal}
  m["fileSize"] = [](const Json& a) { return Json{{"refusal", fileSizeRefusal(numberArg(a, "size"))}}; };
  // {text} -> {text, refusal}
  m["fileText"] = [](const Json& a) {
    const OpenedText t = openedFileText(textArg(a, "text"));
    return Json{{"text", t.text}, {"refusal", t.refusal}};
  };
  // {key} -> {S, tools, UNIT}
  m["exampleSetup"] = [](const Json& a) {
    const std::string key = textArg(a, "key");
    Json setup = exampleSetup(key);
    if (setup.is_null()) throw BadArgs("no example " + key);
    return setup;
  };
}

}  // namespace tvx::api
