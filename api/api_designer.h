#pragma once
// The Part Designer through the API. The stateless methods (designerState, designerExpand,
// designerPick, designerEdit …) are registered like every other method; the page's one
// editing context is a value its owner holds and passes in (the page through its binding
// handle, the command line and the tests as a local value), never a module singleton.
#include <string>

#include "designer/editor.h"
#include "api/api.h"

namespace tvx::api {

/// An editing context: the state, its undo history and the tab it belongs to.
struct DesignerContext {
  designer::EditContext edit;
};

/// Runs a method of an editing context ("start", "op", "get", "overlay"); the answer always
/// has `ok`, and `err` when the arguments were wrong.
Json designerCall(DesignerContext& ctx, const std::string& name, const Json& args);

/// The same with JSON text in and out, as the binding crosses it.
std::string designerCallText(DesignerContext& ctx, const std::string& name, const std::string& argsJson);

}  // namespace tvx::api
