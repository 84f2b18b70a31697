// SPDX-License-Identifier: MIT
// bitmapgen: makes a module's bitmaps, drawn from a picture set and read from image files, and
// writes its .bmp files, bitmap table and resources.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>

#include "tools/bitmaps/image_files.h"
#include "tools/bitmaps/outputs.h"
#include "tools/bitmaps/pictures.h"

// Gathers pictures into one list and writes it out as .bmp files and, on request, a table source
// and a resource script. The pictures of the named set come first, then one for each image request
// in the order given, and an image may not reuse an id already in the list. Writing starts only
// once the list is complete, so a bad request or an unreadable image leaves earlier output as it
// was. Failures inside the try block are printed to standard error and give exit code 1.
int main(int argc, char** argv) {
  CLI::App app{
      "Makes the bitmaps of a gauge module, drawn from a picture set and read from PNG or BMP "
      "files, and writes them out."};
  std::string setName, fontPath, folder, source, script, moduleName;
  std::vector<std::string> imageRequests;
  std::vector<std::string> setNames;
  for (const auto& set : bitmaps::PictureSets) setNames.emplace_back(set.name);
  app.add_option("set", setName, "picture set to draw")->check(CLI::IsMember(setNames));
  // Each --image takes exactly one value. Otherwise a vector option would also swallow the
  // arguments after it, and in "--image 1=a.png throttles" the set name would be lost.
  app.add_option("--image", imageRequests,
                 "a bitmap from an image file, ID=FILE (id decimal or 0x hexadecimal); "
                 "repeat it for each image")
      ->allow_extra_args(false);
  app.add_option("--font", fontPath, "TrueType font for the legends of a picture set")
      ->check(CLI::ExistingFile);
  app.add_option("--bitmaps", folder, "folder for one <id>.bmp per bitmap")->required();
  app.add_option("--source", source, "C++ source with the exported bitmap table");
  app.add_option("--rc", script, "resource script naming the .bmp files");
  app.add_option("--name", moduleName, "the module's name, for the written files' comments");
  // The macro itself returns from main on a bad option or on --help.
  CLI11_PARSE(app, argc, argv);

  // The last resort is the final part of the folder: "out/dial" gives "dial", but "out/dial/"
  // gives an empty name, which the error message below allows for.
  const std::string name = !moduleName.empty() ? moduleName
                           : !setName.empty()  ? setName
                                               : std::filesystem::path(folder).filename().string();
  try {
    if (setName.empty() && imageRequests.empty()) {
      throw std::invalid_argument("nothing to make: name a picture set or give --image ID=FILE");
    }
    if (!setName.empty() && fontPath.empty()) {
      throw std::invalid_argument("the picture set " + setName + " needs --font");
    }
    std::vector<bitmaps::ModulePicture> pictures;
    if (!setName.empty()) {
      const bitmaps::Font font(fontPath);
      for (const auto& set : bitmaps::PictureSets) {
        if (set.name == setName) pictures = set.draw(font);
      }
    }
    std::set<uint32_t> ids;
    for (const auto& picture : pictures) ids.insert(picture.id);
    for (const std::string& request : imageRequests) {
      const bitmaps::ImageRequest image = bitmaps::ParseImageRequest(request);
      // Ids are compared as numbers, so "4096=a.png" and "0x1000=b.png" collide.
      if (!ids.insert(image.id).second) {
        char id[16];
        std::snprintf(id, sizeof id, "0x%X", static_cast<unsigned>(image.id));
        throw std::invalid_argument("\"" + request + "\": bitmap " + id + " is given twice");
      }
      pictures.push_back(bitmaps::ReadImageFile(image));
    }
    bitmaps::WriteBitmapFiles(pictures, folder);
    if (!source.empty()) bitmaps::WriteTableSource(pictures, name, source);
    if (!script.empty()) bitmaps::WriteResourceScript(pictures, name, folder, script);
  } catch (const std::exception& error) {
    std::cerr << "bitmapgen: " << (name.empty() ? "" : name + ": ") << error.what() << '\n';
    return 1;
  }
  return 0;
}
