// The attitude director pictures.
#include "tools/bitmaps/pictures.h"
namespace bitmaps {
std::vector<ModulePicture> EadiPictures(const Font&) { return {}; }
}  // namespace bitmaps
