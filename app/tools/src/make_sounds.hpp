#pragma once
// make-sounds: renders the game's sound effects, jingles and music loop from the readable
// parameters in assets/Audio/sounds.json into Ogg Vorbis files beside it. The synthesiser is
// ours because the sounds are part of the game: a designer tweaks a number and regenerates.
#include <filesystem>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace wispfall_tools {

/// Renders one sound description to mono samples in -1..1 at `sampleRate`. Throws
/// std::invalid_argument naming the field that is wrong.
std::vector<float> RenderSound(const nlohmann::json& sound, int sampleRate, const std::string& name);

/// Encodes mono samples as an Ogg Vorbis file (written to a temporary file and renamed).
/// Throws std::runtime_error naming the file when it cannot be written.
void WriteOgg(const std::filesystem::path& file, const std::vector<float>& samples, int sampleRate,
              float quality, int serial);

/// Regenerates every sound of `<assets>/Audio/sounds.json` (or only `only` when not empty).
/// Returns the process exit code; reports each file written to `out`, problems to `err`.
int MakeSounds(const std::filesystem::path& assets, const std::string& only, std::ostream& out,
               std::ostream& err);

}  // namespace wispfall_tools
