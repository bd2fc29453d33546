#pragma once
// Where the tests find the files of this checkout and the programs of its
// build. The paths are written into one generated source file of the build
// folder, so that no other test source carries a path of the checkout and a
// clone in another folder compiles them to the same objects.
#include <filesystem>

namespace zelmo::testing {

std::filesystem::path fixtures_dir();        // tests/fixtures
std::filesystem::path ui_layout_file();      // ui/src/data/layout.ts
std::filesystem::path ui_dist_dir();         // the built interface that is embedded
const char* zelmo_binary();                  // build/zelmo
const char* fake_provider_binary();          // build/fake_provider

}  // namespace zelmo::testing
