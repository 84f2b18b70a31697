// SPDX-License-Identifier: MIT
// The one translation unit that holds stb's image reader and PNG writer for the Windows build.
#define STB_IMAGE_IMPLEMENTATION
// PNG only: the outside image a script names. Backgrounds go through host/panels/bitmap_file's own
// BMP decoder; no other format of stb's is reachable.
#define STBI_ONLY_PNG
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>
