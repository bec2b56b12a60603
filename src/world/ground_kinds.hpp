// Ground kinds of a fresh walk map: every terrain node takes the kind of the terrain texture at
// its cell's centre, named by the storage's listfile; model floors keep theirs.
#pragma once

#include "quorvex_casc/casc.hpp"
#include "quorvex_render/terrain.hpp"
#include "quorvex_render/walkmap.hpp"

namespace vakle::world {

// Logs the 24 most frequent "walk map: ground {kind}: {path} ({} cells)" lines ("(none)" without
// a texture path) and the nodes per kind.
quorvex_render::walkmap::WalkMap paint_ground_kinds(quorvex_render::walkmap::WalkMap map,
                                                    const quorvex_render::terrain::TerrainHeights& terrain,
                                                    const quorvex_casc::casc::Storage& storage);

}  // namespace vakle::world
