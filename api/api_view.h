#pragma once
// The backplot's scene and frames for the bulk paths of the WebAssembly face: the move list
// comes in as flat arrays and a frame goes out as flat arrays, never element by element.
//
// Frame arrays, as viewFrameArrays(argsJson) answers them (s shapes, p points in all):
//
//   head  JSON text   {"shapes":[role, width, alpha, fill, dash, close, at, n, clip, …] (stride 9),
//                      "cols":[colour of each shape or ""], "labels":[…], "side", "current", …}
//   xy    Float32Array[2p]   x0 y0 | x1 y1 | …   CSS pixels; shape k owns points at … at + n − 1,
//                            a NaN pair separates its subpaths
#include <cstdint>
#include <string>
#include <vector>

#include "api/api.h"
#include "view/view.h"

namespace tvx::api {

/// The move list as the page hands it over: the PackedMoves layout plus rest Z and feed.
struct SceneArrays {
  std::vector<double> pts;
  std::vector<std::uint32_t> off;
  std::vector<std::int32_t> ln, tn, mode;
  std::vector<std::uint8_t> flg;
  std::vector<double> rz, feed;
};

/// Replaces the scene: Settings, tools, unit and problems from `args`, the moves from the arrays.
Json setViewSceneArrays(const Json& args, const SceneArrays& arrays);

/// One frame of the current scene: the head record (shapes without points) and the points.
Json viewFrameHead(const Json& args, std::vector<float>& xy);

}  // namespace tvx::api
