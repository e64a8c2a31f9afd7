#pragma once

// The layering rule of the source tree: the layers, bottom first, from a
// layer file, the includes of the sources that break them, and the links
// of the libraries that break them.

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

// A static library of a CMake file: its sources (from the file's folder)
// and the libraries it links (every word of its target_link_libraries).
struct TLibrary {
    std::string name;
    std::vector<std::string> sources;
    std::vector<std::string> links;
};
std::vector<TLibrary> readLibraries(const std::filesystem::path& cmakeFile);

// A library that links one of a layer above its own (the layer of its
// sources, under sourceFolder from the root), or whose sources lie in more
// than one layer or in none (linked empty).
struct TLinkBreak {
    std::string library;
    std::string linked;
    std::string why;
};
std::vector<TLinkBreak> checkLibraryLinks(const std::vector<TLibrary>& libraries, const std::string& sourceFolder,
                                          const std::vector<TLayer>& layers);

} // namespace ardyn::test
