#pragma once
// Program templates at the API edge: TemplateBook records, the user's inputs and the macro
// library as JSON, the workbook open in the window as a value its owner passes in, and the
// exported file's bytes handed out beside the answer.
#include <optional>
#include <string>

#include "api/api.h"
#include "templates/template_session.h"

namespace tvx::api {

/// The workbook open in the template window. Its owner (the page's binding, a test) keeps it
/// between calls; a keystroke then sets one input instead of reading the workbook again.
struct TemplateState {
  std::optional<templates::TemplateSession> session;
};

/// Runs one method on the open workbook: select, set, pick, section, clear, form, program,
/// open, preview. The answer has `ok` and, on failure, `err`, as call() gives them.
Json templateSessionCall(TemplateState& state, const std::string& method, const Json& args);

/// The workbook `book` of the arguments written as an .xlsx file into `bytes`, with the typed
/// `inputs`; answers {file: the file name from the title, bytes: its size}.
Json templateExport(const Json& args, std::string& bytes);

/// A TemplateBook record read from JSON; BadArgs names what is wrong.
templates::TemplateBook templateBookFromJson(const Json& j);

/// A TemplateBook record as JSON.
Json templateBookJson(const templates::TemplateBook& book);

}  // namespace tvx::api
