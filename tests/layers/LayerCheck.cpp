#include "layers/LayerCheck.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace ardyn::test {

std::vector<TLayer> readLayers(const fs::path& file) {
    std::vector<TLayer> layers;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        line = line.substr(0, line.find('#'));
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        TLayer layer;
        std::istringstream name(line.substr(0, colon));
        name >> layer.name;
        std::istringstream folders(line.substr(colon + 1));
        for (std::string f; folders >> f;)
            layer.folders.push_back(f);
        if (!layer.name.empty())
            layers.push_back(std::move(layer));
    }
    return layers;
}

namespace {

struct TPlace {
    std::size_t layer;
    std::string folder;
};

bool holds(const std::string& folder, const std::string& path) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// The layer and folder of a file: the longest listed folder holding it.
std::optional<TPlace> placeOf(const std::vector<TLayer>& layers, const std::string& path) {
    std::optional<TPlace> best;
    for (std::size_t i = 0; i < layers.size(); ++i)
        for (const std::string& folder : layers[i].folders)
            if (holds(folder, path) && (!best || folder.size() > best->folder.size()))
                best = TPlace{i, folder};
    return best;
}

std::string fromRoot(const fs::path& root, const fs::path& p) {
    return fs::relative(p, root).generic_string();
}

} // namespace

std::vector<TLayerBreak> checkLayers(const fs::path& root, const std::vector<TLayer>& layers,
                                     const std::vector<std::string>& includeRoots) {
    std::set<std::string> tops;
    for (const TLayer& l : layers)
        for (const std::string& f : l.folders)
            tops.insert(f.substr(0, f.find('/')));
    std::vector<fs::path> sources;
    for (const std::string& top : tops) {
        if (!fs::is_directory(root / top))
            continue;
        for (const auto& e : fs::recursive_directory_iterator(root / top))
            if (e.is_regular_file() && (e.path().extension() == ".h" || e.path().extension() == ".cpp"))
                sources.push_back(e.path());
    }
    std::sort(sources.begin(), sources.end());

    const std::regex includeLine(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<TLayerBreak> breaks;
    for (const fs::path& source : sources) {
        const std::string file = fromRoot(root, source);
        const auto own = placeOf(layers, file);
        if (!own) {
            breaks.push_back({file, {}, "in no layer: list its folder in the layer file"});
            continue;
        }
        std::ifstream in(source);
        std::string line;
        while (std::getline(in, line)) {
            std::smatch m;
            if (!std::regex_search(line, m, includeLine))
                continue;
            const std::string include = m[1];
            std::optional<fs::path> target;
            if (fs::exists(source.parent_path() / include))
                target = source.parent_path() / include;
            for (const std::string& r : includeRoots)
                if (!target && fs::exists(root / r / include))
                    target = root / r / include;
            if (!target)
                continue; // a system or generated header
            const std::string to = fromRoot(root, fs::weakly_canonical(*target));
            const auto theirs = placeOf(layers, to);
            if (!theirs) {
                breaks.push_back({file, include, "names a file in no layer"});
                continue;
            }
            if (theirs->folder == own->folder || theirs->layer < own->layer)
                continue;
            const std::string& layer = layers[theirs->layer].name;
            breaks.push_back({file, include,
                              theirs->layer == own->layer
                                  ? "another folder of its own layer '" + layer + "'"
                                  : "layer '" + layer + "' above its own layer '" + layers[own->layer].name + "'"});
        }
    }
    return breaks;
}

} // namespace ardyn::test
