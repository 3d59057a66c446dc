#pragma once
// The backplot's frames for the bulk path of the WebAssembly face: a frame goes out as flat
// arrays, never element by element. The moves it draws are the caller's last analysis.
//
// Frame arrays, as the binding's viewFrame(argsJson) answers them (s shapes, p points in all):
//
//   head  JSON text   {"shapes":[role, width, alpha, fill, dash, close, at, n, clip, …] (stride 9),
//                      "cols":[colour of each shape or ""], "labels":[…], "side", "current", …}
//   xy    Float32Array[2p]   x0 y0 | x1 y1 | …   CSS pixels; shape k owns points at … at + n − 1,
//                            a NaN pair separates its subpaths
#include <vector>

#include "api/api.h"

namespace tvx::api {

/// One frame of the state's scene: the head record (shapes without points) and the points.
Json viewFrameHead(const Json& args, AnalysisState& state, std::vector<float>& xy);

}  // namespace tvx::api
