/*
 * Checks that a source tree keeps to a list of layers, where a layer may depend on itself and on
 * those listed before it. The layer file is read first, and a layer's index in the resulting
 * vector is its rank, which both checks compare. One check resolves the quoted includes of the
 * sources to files and compares the layers of the two ends; includes between folders of one layer
 * are gathered and afterwards searched for cycles. The other does the same for static libraries,
 * taking a library's layer from its sources and comparing it with those of the libraries it links.
 * Both return their findings as lists, empty when nothing breaks the rules.
 */
#include "layers/LayerCheck.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <tuple>

namespace fs = std::filesystem;

namespace ardyn::test {

// Order in the file matters: lower layers come first. A line "base: src/core src/io # note" gives
// the layer "base" with two folders. A file that can't be opened gives an empty list.
std::vector<TLayer> readLayers(const fs::path& file) {
    std::vector<TLayer> layers;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        // Without a '#', find returns npos and substr keeps the whole line.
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

// The layer is an index into the vector of layers, so a greater number means a higher layer.
struct TPlace {
    std::size_t layer;
    std::string folder;
};

// The slash after the folder is required, so "src/ui" holds "src/ui/a.h" but not "src/uikit/a.h".
bool holds(const std::string& folder, const std::string& path) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/';
}

// The layer and folder of a file: the longest listed folder holding it.
std::optional<TPlace> placeOf(const std::vector<TLayer>& layers, const std::string& path) {
    // With "src" and "src/ui" both listed, "src/ui/a.h" belongs to "src/ui". A folder listed twice
    // stays with the earlier layer, as only a longer one replaces the best.
    std::optional<TPlace> best;
    for (std::size_t i = 0; i < layers.size(); ++i)
        for (const std::string& folder : layers[i].folders)
            if (holds(folder, path) && (!best || folder.size() > best->folder.size()))
                best = TPlace{i, folder};
    return best;
}

// Relative resolves ".." parts and links, and the generic form has forward slashes, which the
// folder comparison relies on.
std::string fromRoot(const fs::path& root, const fs::path& p) {
    return fs::relative(p, root).generic_string();
}

// An include from one folder of a layer into another.
struct TFolderEdge {
    std::string from, to; // the listed folders
    std::string file, include;
    std::size_t layer;
    std::string cycle; // the folders of the cycle it lies on, once found
};

// The includes that lie on a cycle of folders: those within one strongly
// connected set of the folder graph of more than one folder (every edge
// there lies on a cycle). Each is given the set's folders.
std::vector<TFolderEdge> cycleEdges(const std::vector<TFolderEdge>& edges) {
    std::map<std::string, std::set<std::string>> next;
    for (const TFolderEdge& e : edges)
        next[e.from].insert(e.to);
    // Depth-first search along at least one edge, so a folder reaches itself only through a cycle.
    // Marking folders as seen makes the search end on cyclic graphs.
    const auto reaches = [&](const std::string& from, const std::string& to) {
        std::set<std::string> seen{from};
        std::vector<std::string> open{from};
        while (!open.empty()) {
            const std::string f = open.back();
            open.pop_back();
            const auto out = next.find(f);
            if (out == next.end())
                continue;
            for (const std::string& n : out->second) {
                // Tested before the seen check, because the target may be the starting folder,
                // which is marked as seen from the outset.
                if (n == to)
                    return true;
                if (seen.insert(n).second)
                    open.push_back(n);
            }
        }
        return false;
    };
    // A folder's set: the folders it reaches that reach it back (the graph
    // has a few dozen folders; no need for anything faster).
    std::map<std::string, std::string> setOf;
    // Only folders with outgoing edges are keys here, which is enough: a folder without any can't
    // lie on a cycle.
    for (const auto& [folder, targets] : next) {
        std::string members;
        for (const auto& [other, _] : next) // in order of their names
            if (other == folder || (reaches(folder, other) && reaches(other, folder)))
                members += (members.empty() ? "" : " ") + other;
        setOf[folder] = members;
    }
    std::vector<TFolderEdge> onCycle;
    // An edge lies on a cycle when its target leads back to its source. With a->b, b->a and b->c,
    // the first two are kept with the set "a b", while b->c is dropped because c doesn't lead
    // back.
    for (TFolderEdge e : edges)
        if (reaches(e.to, e.from)) {
            e.cycle = setOf[e.from];
            onCycle.push_back(e);
        }
    return onCycle;
}

} // namespace

std::vector<TLayerBreak> checkLayers(const fs::path& root, const std::vector<TLayer>& layers,
                                     const std::vector<std::string>& includeRoots) {
    // Walking the top folders, not the listed ones, also finds files that no layer covers. The set
    // keeps "src/a" and "src/b" from having "src" walked twice.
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
    // Directory iteration has no specified order.
    std::sort(sources.begin(), sources.end());

    const std::regex includeLine(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<TLayerBreak> breaks;
    std::vector<TFolderEdge> within; // includes between folders of one layer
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
            // The including file's own folder goes first, then the include roots in their given
            // order; the first hit wins.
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
            // Whether a sideways include is allowed depends on the whole folder graph, so it waits
            // until all sources are read.
            if (theirs->layer == own->layer) {
                within.push_back({own->folder, theirs->folder, file, include, own->layer});
                continue;
            }
            breaks.push_back({file, include,
                              "layer '" + layers[theirs->layer].name + "' above its own layer '" +
                                  layers[own->layer].name + "'"});
        }
    }
    for (const TFolderEdge& e : cycleEdges(within))
        breaks.push_back({e.file, e.include, "in a cycle of folders of its own layer '" + layers[e.layer].name +
                                                 "': " + e.cycle});
    std::sort(breaks.begin(), breaks.end(), [](const TLayerBreak& a, const TLayerBreak& b) {
        return std::tie(a.file, a.include) < std::tie(b.file, b.include);
    });
    return breaks;
}

std::vector<TLibrary> readLibraries(const fs::path& cmakeFile) {
    std::ifstream in(cmakeFile);
    std::string text, line;
    // Joined into one text so that the patterns can match commands spread over several lines.
    while (std::getline(in, line))
        text += line.substr(0, line.find('#')) + "\n"; // no '#' in this project's CMake but comments
    const std::regex library(R"re(add_library\(\s*([\w-]+)\s+STATIC([^)]*)\))re");
    const std::regex link(R"re(target_link_libraries\(\s*([\w-]+)([^)]*)\))re");
    const auto words = [](const std::string& list) {
        std::istringstream items(list);
        std::vector<std::string> out;
        for (std::string w; items >> w;)
            out.push_back(w);
        return out;
    };
    std::vector<TLibrary> libraries;
    for (std::sregex_iterator m(text.begin(), text.end(), library), end; m != end; ++m) {
        TLibrary l{(*m)[1], {}, {}};
        for (const std::string& w : words((*m)[2]))
            if (w.ends_with(".cpp") || w.ends_with(".h"))
                l.sources.push_back(w);
        libraries.push_back(std::move(l));
    }
    // A second pass, so a link command may stand before its library's definition. Several commands
    // for one library add up, and keywords such as PUBLIC are kept among the links.
    for (std::sregex_iterator m(text.begin(), text.end(), link), end; m != end; ++m)
        for (TLibrary& l : libraries)
            if (l.name == (*m)[1])
                for (const std::string& w : words((*m)[2]))
                    l.links.push_back(w);
    return libraries;
}

std::vector<TLinkBreak> checkLibraryLinks(const std::vector<TLibrary>& libraries, const std::string& sourceFolder,
                                          const std::vector<TLayer>& layers) {
    std::map<std::string, std::size_t> layerOf;
    std::vector<TLinkBreak> breaks;
    for (const TLibrary& l : libraries) {
        std::set<std::size_t> own;
        for (const std::string& source : l.sources) {
            const auto place = placeOf(layers, sourceFolder + "/" + source);
            if (!place) {
                breaks.push_back({l.name, {}, "its source " + source + " is in no layer"});
                continue;
            }
            own.insert(place->layer);
        }
        // A library spread over several layers gets no entry in layerOf, so neither its own links
        // nor links to it are compared below.
        if (own.size() > 1)
            breaks.push_back({l.name, {}, "its sources lie in more than one layer"});
        else if (own.size() == 1)
            layerOf[l.name] = *own.begin();
    }
    // Needs the layers of all libraries, since one may link another that is listed later.
    for (const TLibrary& l : libraries) {
        const auto mine = layerOf.find(l.name);
        if (mine == layerOf.end())
            continue;
        for (const std::string& linked : l.links) {
            // Names without a known layer, such as keywords and outside libraries, are passed over
            // here.
            const auto theirs = layerOf.find(linked);
            if (theirs != layerOf.end() && theirs->second > mine->second)
                breaks.push_back({l.name, linked,
                                  "layer '" + layers[theirs->second].name + "' above its own layer '" +
                                      layers[mine->second].name + "'"});
        }
    }
    return breaks;
}

} // namespace ardyn::test
