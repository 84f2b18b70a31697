// bitmapgen: draws a module's picture set and writes its .bmp files, bitmap table and resources.
#include <CLI/CLI.hpp>
#include <exception>
#include <iostream>
#include <string>

#include "tools/bitmaps/outputs.h"
#include "tools/bitmaps/pictures.h"

int main(int argc, char** argv) {
  CLI::App app{"Draws the bitmaps of a gauge module and writes them out."};
  std::string setName, fontPath, folder, source, script;
  std::vector<std::string> setNames;
  for (const auto& set : bitmaps::PictureSets) setNames.emplace_back(set.name);
  app.add_option("set", setName, "picture set")->required()->check(CLI::IsMember(setNames));
  app.add_option("--font", fontPath, "TrueType font for the legends")
      ->required()
      ->check(CLI::ExistingFile);
  app.add_option("--bitmaps", folder, "folder for one <id>.bmp per bitmap")->required();
  app.add_option("--source", source, "C++ source with the exported bitmap table");
  app.add_option("--rc", script, "resource script naming the .bmp files");
  CLI11_PARSE(app, argc, argv);

  try {
    const bitmaps::Font font(fontPath);
    std::vector<bitmaps::ModulePicture> pictures;
    for (const auto& set : bitmaps::PictureSets) {
      if (set.name == setName) pictures = set.draw(font);
    }
    bitmaps::WriteBitmapFiles(pictures, folder);
    if (!source.empty()) bitmaps::WriteTableSource(pictures, setName, source);
    if (!script.empty()) bitmaps::WriteResourceScript(pictures, setName, folder, script);
  } catch (const std::exception& error) {
    std::cerr << "bitmapgen: " << setName << ": " << error.what() << '\n';
    return 1;
  }
  return 0;
}
