#pragma once
// The game's look, made by our own code: procedural meshes for the town, the cats and the
// effects, one sprite atlas for every picture of the canvas, and the typefaces. Each asset is made
// once per process on first use and shared by every scene that asks for it.

#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/assets.h"

namespace cc::art {

/// Titles and text on the white panels (#4A4E69).
inline constexpr glm::vec4 kTitleInk{0x4A / 255.0f, 0x4E / 255.0f, 0x69 / 255.0f, 1.0f};

/// Cat looks there are (coat colour, pattern and eyes), chosen by the save's "currentcat".
inline constexpr int kCatLooks = 16;

/// The mesh of that name ("cube", "ground", "coin", "cat_look_3", "team_look_3", ...); an
/// unknown name is a scene error: a warning and a small magenta box.
MeshHandle mesh(std::string_view name);
/// The tint of the k-th cube made: wooden blocks in five colours, taken in turn.
glm::vec4 cubeTint(int k);
/// The 16 cat looks in order; `team` gives the same coats with a visitor's bandana.
std::vector<MeshHandle> catLooks(bool team);
/// The sprite of that name; null for "" (nothing shown); an unknown name warns and shows a
/// magenta square.
SpriteHandle sprite(std::string_view name);

/// Paints every picture of the canvas atlas (the sprites' pixels); until then the sprites have
/// their places and sizes only, which is all a headless run needs. Call once a window will draw;
/// again after releasePictures() when the pixels are wanted once more. Thread-safe.
void paintPictures();
/// Frees the atlas's pixels (about 17 MB) once they are on the graphics side; the texture keeps
/// its size and version, so a backend keeps what it uploaded. Thread-safe.
void releasePictures();
/// The canvas atlas every sprite is a part of.
TextureHandle picturesTexture();

/// The house as it stands with `units` of `full` delivered: a stone base, wall courses rising
/// with the units and the roof going on in the last tenth. Made into `mesh`, replacing what it
/// held. [Limit: full > 0]
void buildHouse(Mesh& mesh, int units, int full);
/// Which stage of building the house shows with `units` of `full` delivered: two counts of the
/// same stage build the same mesh, so a look rebuilds only when the stage moves on.
long houseStage(int units, int full);

/// The faces labels are set in: Comfortaa Bold, then DejaVu Sans for the glyphs it lacks. A
/// missing file is skipped with one warning.
std::vector<FontHandle> textFaces();

}  // namespace cc::art
