// The layers of the source tree: no source includes a layer above its own
// (docs/layers.txt), the folders of one layer include each other without a
// cycle, and the check names what breaks the rule in a small tree with
// planted wrong includes.

#include "layers/LayerCheck.h"

#include <gtest/gtest.h>

#include <tuple>

namespace ardyn::test {
namespace {

const std::vector<std::string> kIncludeRoots = {"src", "sim", "tarvo"};

std::string described(const std::vector<TLayerBreak>& breaks) {
    std::string text;
    for (const TLayerBreak& b : breaks)
        text += b.file + ": #include \"" + b.include + "\": " + b.why + "\n";
    return text;
}

TEST(Layering, TheTreeKeepsItsLayers) {
    const std::filesystem::path root = ARDYN_SOURCE_DIR;
    const auto layers = readLayers(root / "docs/layers.txt");
    ASSERT_GE(layers.size(), 6u);
    const auto breaks = checkLayers(root, layers, kIncludeRoots);
    EXPECT_TRUE(breaks.empty()) << described(breaks);
}

TEST(Layering, PlantedWrongIncludesAreNamed) {
    const std::filesystem::path root = ARDYN_SOURCE_DIR "/tests/layers/fixture";
    const auto layers = readLayers(root / "layers.txt");
    ASSERT_EQ(layers.size(), 3u);
    const auto breaks = checkLayers(root, layers, {"src"});
    std::vector<std::tuple<std::string, std::string>> named;
    for (const TLayerBreak& b : breaks)
        named.emplace_back(b.file, b.include);
    const std::vector<std::tuple<std::string, std::string>> expected = {
        {"src/back/Back.cpp", "front/Front.h"},
        {"src/base/Wrong.h", "top/Top.h"},
        {"src/front/Front.h", "back/Back.h"},
        {"src/stray/Stray.h", ""},
    };
    EXPECT_EQ(named, expected) << described(breaks);
    ASSERT_EQ(breaks.size(), 4u);
    EXPECT_EQ(breaks[0].why, "in a cycle of folders of its own layer 'sides': src/back src/front");
    EXPECT_EQ(breaks[1].why, "layer 'top' above its own layer 'base'");
    EXPECT_EQ(breaks[2].why, breaks[0].why);
}

std::string described(const std::vector<TLinkBreak>& breaks) {
    std::string text;
    for (const TLinkBreak& b : breaks)
        text += b.library + " links " + b.linked + ": " + b.why + "\n";
    return text;
}

// The libraries keep the layers too: one that links a higher layer's
// library would let its sources call into that layer.
TEST(Layering, TheLibrariesLinkNoHigherLayer) {
    const std::filesystem::path root = ARDYN_SOURCE_DIR;
    const auto libraries = readLibraries(root / "src/CMakeLists.txt");
    ASSERT_GE(libraries.size(), 15u);
    const auto breaks = checkLibraryLinks(libraries, "src", readLayers(root / "docs/layers.txt"));
    EXPECT_TRUE(breaks.empty()) << described(breaks);
}

TEST(Layering, PlantedWrongLinksAreNamed) {
    const std::filesystem::path root = ARDYN_SOURCE_DIR "/tests/layers/fixture";
    const auto libraries = readLibraries(root / "src/libraries.cmake");
    ASSERT_EQ(libraries.size(), 5u);
    const auto breaks = checkLibraryLinks(libraries, "src", readLayers(root / "layers.txt"));
    std::vector<std::tuple<std::string, std::string, std::string>> named;
    for (const TLinkBreak& b : breaks)
        named.emplace_back(b.library, b.linked, b.why);
    const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
        {"fx_stray", "", "its source stray/Stray.h is in no layer"},
        {"fx_base", "fx_top", "layer 'top' above its own layer 'base'"},
    };
    EXPECT_EQ(named, expected) << described(breaks);
}

} // namespace
} // namespace ardyn::test
