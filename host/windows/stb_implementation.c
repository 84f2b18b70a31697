// SPDX-License-Identifier: MIT
// The one translation unit that holds stb's image reader and PNG writer for the Windows build.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>
