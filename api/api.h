#pragma once
// The one narrow API of the engine: a method name and a JSON record in, a JSON record out.
// The page (through WebAssembly), the command-line tool and the tests all call it, so
// every front end runs the same code with the same answers. What lives between calls (the
// last analysis) is an AnalysisState the caller owns and passes in; no method keeps its own.
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/numfmt.h"

namespace tvx::api {

using Json = nlohmann::json;

struct AnalysisState;

/// A big part of an answer (a move list, the line positions): written as JSON text straight
/// into the answer's text, or made as a tree for a caller that wants the record.
struct RawPart {
  std::string key;                          ///< its member name in the answer
  std::function<void(std::string&)> write;  ///< appends its JSON text
  std::function<Json()> tree;               ///< the same as a tree
};

/// An answer whose big parts are kept apart until it is written.
struct Streamed {
  Json record;                 ///< the answer without its big parts
  std::vector<RawPart> parts;  ///< the big parts, each a member of the answer
};

/// One API method: an arguments record in, an answer record out. A method that reads or keeps
/// the last analysis takes the caller's AnalysisState as well.
class Method {
 public:
  Method() = default;
  /// A method of the arguments alone.
  template <typename F>
  requires std::is_invocable_r_v<Json, F, const Json&> Method(F run)
      : run_([run](const Json& args, AnalysisState&) {
          return Streamed{run(args), {}};
        }) {}
  /// A method of the arguments and the caller's last analysis.
  template <typename F>
  requires(std::is_invocable_r_v<Json, F, const Json&, AnalysisState&> &&
           !std::is_invocable_r_v<Streamed, F, const Json&, AnalysisState&>) Method(F run)
      : run_([run](const Json& args, AnalysisState& state) {
          return Streamed{run(args, state), {}};
        }) {}
  /// A method whose answer has big parts written without a document tree.
  template <typename F>
  requires std::is_invocable_r_v<Streamed, F, const Json&, AnalysisState&> Method(F run)
      : run_(std::move(run)) {}

  /// Runs the method; the answer as one tree.
  Json operator()(const Json& args, AnalysisState& state) const;
  /// Runs the method; the big parts kept apart.
  Streamed stream(const Json& args, AnalysisState& state) const { return run_(args, state); }

 private:
  std::function<Streamed(const Json&, AnalysisState&)> run_;
};

/// The methods by name.
using Registry = std::map<std::string, Method>;

/// A caller's mistake (a missing or wrong argument); call() answers it as ok false.
struct BadArgs : std::runtime_error {
  using std::runtime_error::runtime_error;
};

/// Runs one method on the caller's analysis state. The answer always has `ok`; on failure `ok`
/// is false and `err` says why (a fault inside the method names the method).
Json call(const std::string& name, const Json& args, AnalysisState& state);

/// The same on a fresh state of its own: for methods that keep nothing between calls.
Json call(const std::string& name, const Json& args);

/// The same with JSON text in and out: what crosses the WebAssembly boundary. The big parts
/// of an answer are written straight into the text.
std::string callText(const std::string& name, const std::string& argsJson, AnalysisState& state);

/// Runs one method with its big parts kept apart: a front end that reads only the small
/// members, or prints the answer, never builds a tree of the big ones.
Streamed callStreamed(const std::string& name, const Json& args, AnalysisState& state);

/// An answer as JSON text, the big parts written straight into it.
std::string answerText(Streamed& answer);

/// The names of every method, in order.
std::vector<std::string> methodNames();

/// The version of this build (the page's version marker carries the same text).
const char* buildVersion();

// Reading arguments: each throws BadArgs with a message that names the argument.
double numberArg(const Json& args, const char* name);
std::string textArg(const Json& args, const char* name);
std::string textArg(const Json& args, const char* name, const std::string& fallback);
/// A unit argument: "inch" (or "in") or "mm"; absent takes the fallback.
Unit unitArg(const Json& args, const char* name = "unit", const char* fallback = "inch");

// Each subsystem adds its methods from its own file.
void addEngineMethods(Registry& methods);
void addFormatMethods(Registry& methods);
void addInterpMethods(Registry& methods);
void addTextMethods(Registry& methods);
void addCodeMethods(Registry& methods);
void addToolMethods(Registry& methods);
void addSettingsMethods(Registry& methods);
void addEditorMethods(Registry& methods);
void addWorkspaceMethods(Registry& methods);
void addViewMethods(Registry& methods);
void addSimMethods(Registry& methods);
void addAnalysisMethods(Registry& methods);
void addProblemMethods(Registry& methods);
void addDesignerMethods(Registry& methods);
void addFormulaMethods(Registry& methods);
void addTemplateMethods(Registry& methods);
void addBackupMethods(Registry& methods);
void addBlueprintMethods(Registry& methods);
void addDesktopMethods(Registry& methods);
void addMeasureMethods(Registry& methods);

}  // namespace tvx::api
