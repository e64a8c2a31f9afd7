#pragma once

// The layering rule of the source tree: the layers, bottom first, from a
// layer file, and the includes of the sources that break them.

#include <filesystem>
#include <string>
#include <vector>

namespace ardyn::test {

struct TLayer {
    std::string name;
    std::vector<std::string> folders; // from the project's root
};

// The layers of a layer file ("name: folder folder ..."; '#' comments).
std::vector<TLayer> readLayers(const std::filesystem::path& file);

// One include that breaks the rule, or a source in no layer (include empty).
struct TLayerBreak {
    std::string file;    // from the root
    std::string include; // as written
    std::string why;
};

// Every .h and .cpp under the layers' top folders (the first component of
// each listed folder) checked against the layers; roots are where includes
// are looked up after the including file's own folder.
std::vector<TLayerBreak> checkLayers(const std::filesystem::path& root, const std::vector<TLayer>& layers,
                                     const std::vector<std::string>& includeRoots);

} // namespace ardyn::test
