// SPDX-License-Identifier: MIT
// Panel files and their images as outside input, through panelhost info, run and view: sizes
// beyond what a picture may have, images that are not what their names say, links that lead
// nowhere and files that are no files are refused at their line with exit 2, leaving no shared
// block behind; bitmaps of every kind read keep their colours; every file of the panel-file and
// bitmap fuzz corpora gets an answer from panelhost info.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/core/picture.h"
#include "tests/panels/panel_fixture.h"

namespace panel {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Builds panel files, bitmaps and PNGs byte by byte in temporary folders, runs panelhost on them
// as a separate process and judges it from outside: by exit code, stderr, the PNGs it writes and
// the shared-memory blocks it leaves. The byte builders come first, and the case tables feed them
// to a few test bodies, so a new refusal is usually a new table entry. PANEL_SHARED_MEMORY_SCOPE
// must be set in the environment, because the search for left blocks builds its name prefix from
// it.
const std::filesystem::path kCorpus = std::filesystem::path(PANEL_TEST_SOURCE_DIR) / "fuzz/corpus";

// --- files to build panels of --------------------------------------------------------------------

std::string Little(uint32_t value, int bytes) {
  std::string text;
  // Lowest byte first, the byte order of BMP files: Little(2835, 4) gives 13 0B 00 00 in hex. A
  // negative height cast to unsigned keeps its two's complement bits, so -6 is written as FA FF FF
  // FF.
  for (int i = 0; i < bytes; ++i) text += static_cast<char>((value >> (8 * i)) & 0xFF);
  return text;
}

// The fields are written as given and not checked against one another, so a case can declare a
// size its pixels do not match. The defaults describe an uncompressed 24-bit bitmap.
struct BmpParts {
  int32_t width = 0;
  int32_t height = 0;  // negative: rows from the top
  int bits = 24;
  // As in the BMP format: 0 is uncompressed, 1 is run-length coded with 8 bits, 3 means the colour
  // masks are given.
  uint32_t compression = 0;
  uint32_t headerSize = 40;
  std::string masks = {};    // after a 40-byte header, or inside a larger one
  std::string palette = {};  // four bytes an entry: blue, green, red, 0
  std::string pixels = {};   // the rows as the file holds them
};

std::string Bmp(const BmpParts& parts) {
  // The fields before the masks add up to 40 bytes. With a 40-byte header the masks therefore
  // follow it, and with a larger one they are its next fields.
  std::string header = Little(parts.headerSize, 4) + Little(uint32_t(parts.width), 4) +
                       Little(uint32_t(parts.height), 4) + Little(1, 2) + Little(parts.bits, 2) +
                       Little(parts.compression, 4) + Little(uint32_t(parts.pixels.size()), 4) +
                       Little(2835, 4) + Little(2835, 4) + Little(0, 4) + Little(0, 4) +
                       parts.masks;
  // Fills a larger header with zeros up to its declared size: a 124-byte header with four masks
  // has 56 bytes so far and gains 68. A 40-byte header with three masks is already 52 long and
  // stays as it is.
  if (header.size() < parts.headerSize) header.resize(parts.headerSize, '\0');
  // The pixels start after the 14-byte file header, the header with its masks, and the palette: at
  // 54 for a plain 24-bit file, at 66 with three masks after a 40-byte header.
  const uint32_t offset = uint32_t(14 + header.size() + parts.palette.size());
  return "BM" + Little(offset + uint32_t(parts.pixels.size()), 4) + Little(0, 4) +
         Little(offset, 4) + header + parts.palette + parts.pixels;
}

// Rows of `bits`-bit values, the first row of the file first, each padded to four bytes.
std::string Rows(int width, int height, int bits, const std::function<uint32_t(int, int)>& value) {
  std::string rows;
  for (int row = 0; row < height; ++row) {
    std::string bytes;
    uint32_t pending = 0;
    int used = 0;
    for (int x = 0; x < width; ++x) {
      const uint32_t v = value(x, row);
      if (bits < 8) {
        // Values below 8 bits are packed with the first pixel in the high bits: the 4-bit values 3
        // and 4 become the byte 0x34.
        pending = pending << bits | v;
        used += bits;
        if (used == 8) bytes += char(pending), pending = 0, used = 0;
      } else {
        bytes += Little(v, bits / 8);
      }
    }
    // A last byte that is not full is shifted up, so its pixels still start at the high bit: seven
    // 1-bit pixels move up by one.
    if (used) bytes += char(pending << (8 - used));
    // Rounds the row up to a multiple of four, as BMP requires: 1 byte becomes 4, while 24 bytes
    // stay 24.
    bytes.resize((bytes.size() + 3) / 4 * 4, '\0');
    rows += bytes;
  }
  return rows;
}

// A PNG that declares `width` x `height` and holds no pixels.
std::string PngHeader(uint32_t width, uint32_t height) {
  // PNG stores its numbers highest byte first, so 1000000 becomes 00 0F 42 40 in hex.
  auto big = [](uint32_t value) {
    return std::string{char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
  };
  // The CRC-32 that PNG uses, computed bit by bit. The chunks need correct checksums so that a
  // reader gets as far as the declared size instead of stopping at a damaged chunk.
  auto crc = [](const std::string& bytes) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : bytes) {
      c ^= b;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
  };
  auto chunk = [&](const std::string& type, const std::string& data) {
    // The length counts the data alone, while the checksum covers the type and the data.
    return big(uint32_t(data.size())) + type + data + big(crc(type + data));
  };
  // The byte strings are given with their lengths because a zero byte would otherwise end them
  // early.
  return std::string("\x89PNG\r\n\x1a\n", 8) +
         chunk("IHDR", big(width) + big(height) + std::string("\x08\x02\x00\x00\x00", 5)) +
         chunk("IDAT", std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8)) + chunk("IEND", "");
}

std::string OneWindow(const std::string& lines) {
  return "[Window Titles]\nWindow00=Main\n[Window00]\n" + lines;
}

// The shared-memory objects of this test's scope: a command that ends leaves none.
std::vector<std::string> BlocksLeft() {
  // The prefix holds the user id and this test's scope, so blocks of other users or of tests
  // running at the same time are not counted.
  const std::string prefix =
      "panel-" + std::to_string(::geteuid()) + "-" + std::getenv("PANEL_SHARED_MEMORY_SCOPE") + "-";
  // Returns the names rather than a count, so a failed comparison prints which blocks were left.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/shm"))
    if (entry.path().filename().string().starts_with(prefix))
      left.push_back(entry.path().filename().string());
  return left;
}

test::ProcessResult Panelhost(const std::vector<std::string>& arguments,
                              const std::filesystem::path& folder, const std::string& limit = "") {
  std::vector<std::string> argv = {test::kPanelhost.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  // The shell sets the limit and then replaces itself with panelhost, so the exit code and stderr
  // are panelhost's own. After the script text, the next argument becomes $0, here the program's
  // path, and the rest become $@. The limit is in units of 1024 bytes.
  if (!limit.empty()) {
    // The address space limited: an allocation beyond it fails as on a machine out of memory.
    argv.insert(argv.begin(), {"/bin/sh", "-c", "ulimit -v " + limit + "; exec \"$0\" \"$@\""});
  }
  return test::FinishProcess(
      test::StartProcess(argv, folder,
                         {"PANEL_GAUGE_PATH=" + test::kGaugeDir.string(), "SDL_VIDEODRIVER=dummy",
                          "SDL_AUDIODRIVER=dummy", "DISPLAY"}),
      120);
}

// --- refusals ------------------------------------------------------------------------------------

struct Refusal {
  const char* name;
  std::string panel;                                         // panel.cfg
  // Called once panel.cfg is written and before panelhost starts.
  std::function<void(const std::filesystem::path&)> beside;  // what lies in its folder
  int line;
  std::string says;  // after "panel.cfg:LINE: "
};

// GoogleTest prints a parameter through this; without it a failure would show the raw bytes of the
// struct.
std::ostream& operator<<(std::ostream& out, const Refusal& c) { return out << c.name; }

void WriteFile(const std::filesystem::path& file, const std::string& bytes) {
  // The temporary stream closes at the end of the statement, so the file is complete before
  // panelhost opens it.
  std::ofstream(file, std::ios::binary) << bytes;
}

// Takes and captures both strings by value, because the returned function runs long after the
// table entry that made it was evaluated.
auto Beside(std::string name, std::string bytes) {
  return [name, bytes](const std::filesystem::path& folder) { WriteFile(folder / name, bytes); };
}

void Nothing(const std::filesystem::path&) {}

// The second number is 8192 * 8192, or 4096 * 16384, so 4097 x 16384 breaks the bound on the total
// while neither side breaks its own. This must stay defined above the tables, since objects in one
// source file are initialised in order.
const std::string kPicturesBound = "more than a picture may have (16384 a side, 67108864 in all)";

class RefusedPanel : public testing::TestWithParam<Refusal> {};

// Runs each case through all three commands, with a new folder for each, so that nothing one
// command leaves behind can affect the next.
TEST_P(RefusedPanel, SaysWhyAtItsLineInEveryCommand) {
  const Refusal& c = GetParam();
  for (const std::string command : {"info", "run", "view"}) {
    SCOPED_TRACE(command);
    test::TempFolder folder;
    const std::filesystem::path file = folder.Write("panel.cfg", c.panel);
    c.beside(folder.Path());
    const std::string script =
        folder.Write("run.panel", "panel " + file.string() + "\npass\n").string();
    const test::ProcessResult result =
        Panelhost({command, command == "run" ? script : file.string()}, folder.Path());
    EXPECT_EQ(result.exitCode, 2) << result.err;
    const std::string where = file.string() + ":" + std::to_string(c.line) + ": ";
    EXPECT_THAT(result.err,
                command == "run" ? StartsWith(script + ":1: " + where) : StartsWith(where));
    EXPECT_THAT(result.err, HasSubstr(c.says));
    // These two texts are what the C++ runtime and the standard library print for an uncaught
    // exception and for a raw filesystem error; neither may reach the user in place of a proper
    // message.
    EXPECT_THAT(result.err, Not(HasSubstr("terminate called")));
    EXPECT_THAT(result.err, Not(HasSubstr("filesystem error")));
    EXPECT_EQ(BlocksLeft(), std::vector<std::string>{});
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, RefusedPanel,
    testing::Values(
        Refusal{"AWindowOfAMillionPixelsASide", OneWindow("size_mm=1000000,1000000\n"), Nothing, 4,
                "size_mm makes a window of 1000000x1000000 pixels, " + kPicturesBound},
        Refusal{"AWindowTooTallForItsWidth", OneWindow("visible=1\nsize_mm=4097,16384\n"), Nothing,
                5, "size_mm makes a window of 4097x16384 pixels, " + kPicturesBound},
        Refusal{
            "AGaugeScaledToAMillionPixels",
            OneWindow("size_mm=100,100\ngauge00=QM_tharsis.throttles, 0, 0, 1000000, 1000000\n"),
            Nothing, 5, "the placed gauge would be 1000000x1000000 pixels, " + kPicturesBound},
        Refusal{"AGaugeWhoseHeightFollowsItsWidthTooFar",
                OneWindow("size_mm=100,100\ngauge00=QM_tharsis.throttles, 0, 0, 16384\n"), Nothing,
                5, "the placed gauge would be 16384x14247 pixels, " + kPicturesBound},
        Refusal{"GaugesReachingFarOutOfAWindowWithoutSize",
                OneWindow("gauge00=QM_tharsis.throttles, 0, 0\n"
                          "gauge01=QM_tharsis.throttles, 1000000, 999999, 10\n"),
                Nothing, 5,
                "the gauges reach to a window of 1000010x1000008 pixels, " + kPicturesBound},
        Refusal{"WindowsTogetherBeyondTheBound",
                "[Window Titles]\nWindow00=A\nWindow01=B\n[Window00]\nsize_mm=8192,8192\n"
                "[Window01]\nsize_mm=8192,8192\n",
                Nothing, 7,
                "the panel's windows up to this one hold 134217728 pixels, more than the "
                "67108864 all its windows may have"}),
    [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// Just 54 bytes that declare 400 million pixels. The expected message is about the bound, so the
// declared size has to be judged before the missing pixels are.
const std::string kHeaderOnly20000 =
    Bmp({.width = 20000, .height = 20000, .bits = 24}).substr(0, 54);

// The 8000 x 8000 case is within the bound, 64 million pixels, and so reaches the check of the
// file's length: 24000 bytes a row, 8000 rows and 54 bytes of headers make the 192000054 in its
// message. The JPEG and PNG cases carry the name panel.bmp, so they can be told apart by content
// alone.
INSTANTIATE_TEST_SUITE_P(
    Backgrounds, RefusedPanel,
    testing::Values(
        Refusal{"AHeaderDeclaringTwentyThousandPixelsASide", OneWindow("file=panel.bmp\n"),
                Beside("panel.bmp", kHeaderOnly20000), 4,
                "panel.bmp: cannot read the bitmap: its BMP header declares 20000x20000 pixels, " +
                    kPicturesBound},
        Refusal{"AOneBitBitmapSixteenMillionRowsTall", OneWindow("file=panel.bmp\n"),
                Beside("panel.bmp", Bmp({.width = 7,
                                         .height = 16777033,
                                         .bits = 1,
                                         .palette = std::string(8, '\xFF'),
                                         .pixels = std::string(46, '\0')})),
                4, "its BMP header declares 7x16777033 pixels, " + kPicturesBound},
        Refusal{"AHeaderWithoutItsPixels", OneWindow("file=panel.bmp\n"),
                Beside("panel.bmp", Bmp({.width = 8000, .height = 8000}).substr(0, 54)), 4,
                "its 8000x8000 pixels of 24 bits need 192000054 bytes, and it has 54"},
        Refusal{"AJpegNamedBmp", OneWindow("file=panel.bmp\n"),
                Beside("panel.bmp",
                       std::string("\xFF\xD8\xFF\xC4\x00\x0E\x00\x01", 8) + std::string(8, '\0')),
                4, "it is a JPEG image, and a background must be a BMP"},
        Refusal{"APngNamedBmp", OneWindow("file=panel.bmp\n"), Beside("panel.bmp", PngHeader(4, 4)),
                4, "it is a PNG image, and a background must be a BMP"},
        Refusal{"ARunLengthBitmap", OneWindow("file=panel.bmp\n"),
                Beside("panel.bmp",
                       Bmp({.width = 4,
                            .height = 2,
                            .bits = 8,
                            .compression = 1,
                            .palette = std::string(1024, '\x40'),
                            .pixels = std::string("\x04\x01\x00\x00\x04\x02\x00\x01", 8)})),
                4, "it is RLE-compressed, which is not read here"},
        Refusal{"ALinkToItself", OneWindow("file=loop.bmp\n"),
                [](const std::filesystem::path& folder) {
                  // The link points to its own name, so following it never ends and the system
                  // gives up with the error quoted below.
                  std::filesystem::create_symlink("loop.bmp", folder / "loop.bmp");
                },
                4, "loop.bmp: cannot read the bitmap: Too many levels of symbolic links"},
        Refusal{"ALinkThroughALoopInAnotherCase", OneWindow("file=Art/Panel.bmp\n"),
                [](const std::filesystem::path& folder) {
                  // Here the folder part is the loop, so the path fails before the bitmap's name
                  // is even looked up.
                  std::filesystem::create_symlink("Art", folder / "Art");
                },
                4, "Art/Panel.bmp: cannot read the bitmap: Too many levels of symbolic links"},
        Refusal{"AFifo", OneWindow("visible=1\nfile=panel.bmp\n"),
                [](const std::filesystem::path& folder) {
                  // Opening a FIFO to read waits for a writer, and none comes here, so panelhost
                  // has to look at the file's type first or it would hang. A failed assertion in
                  // this function leaves the function, not the whole test.
                  ASSERT_EQ(::mkfifo((folder / "panel.bmp").c_str(), 0600), 0);
                },
                5, "panel.bmp: cannot read the bitmap: it is a FIFO, not a regular file"}),
    [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

// --- outside images ------------------------------------------------------------------------------

TEST(OutsideImage, IsRefusedAtItsLineBeforeItsPixelsAreMade) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;  // makes "view.png"
    std::string says;
  } cases[] = {
      {"a PNG declaring a million pixels a side", Beside("view.png", PngHeader(1000000, 1000000)),
       "view.png: cannot read PNG: it declares 1000000x1000000 pixels, " + kPicturesBound},
      {"a PNG too tall for its width", Beside("view.png", PngHeader(2, 20000)),
       "it declares 2x20000 pixels, " + kPicturesBound},
      {"a FIFO",
       [](const std::filesystem::path& folder) {
         ASSERT_EQ(::mkfifo((folder / "view.png").c_str(), 0600), 0);
       },
       "view.png: cannot read PNG: it is a FIFO, not a regular file"},
      {"a folder",
       [](const std::filesystem::path& folder) {
         std::filesystem::create_directory(folder / "view.png");
       },
       "view.png: cannot read PNG: it is a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder folder;
    c.make(folder.Path());
    // The image is named without a folder; the script and the process's working folder are both
    // the folder that holds it.
    const std::string script = folder.Write("run.panel", "pass\noutside view.png\n").string();
    const test::ProcessResult result = Panelhost({"run", script}, folder.Path());
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_THAT(result.err, StartsWith(script + ":2: "));
    EXPECT_THAT(result.err, HasSubstr(c.says));
    EXPECT_EQ(BlocksLeft(), std::vector<std::string>{});
  }
}

// --- memory that runs out within the bounds ------------------------------------------------------

TEST(OutOfMemory, EndsTheCommandWithAMessageAndReleasesTheBlock) {
#if PANEL_TEST_SANITIZED
  // The limit is on address space, which sanitizers reserve in large amounts at startup.
  GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than the limit leaves";
#endif
  test::TempFolder folder;
  // 256 MB of window, inside the bounds, in a process limited to 150 MB of address space.
  const std::filesystem::path file = folder.Write("panel.cfg", OneWindow("size_mm=8192,8192\n"));
  // The window needs 67108864 pixels of four bytes, 256 MB, so it passes the size checks and fails
  // only when the memory is asked for.
  const std::string script = folder.Write("run.panel", "panel panel.cfg\npass\n").string();
  const std::filesystem::path small =
      folder.Write("small.cfg", OneWindow("size_mm=100,100\ngauge00=Vexo_EADI, 0, 0\n"));
  // The control: if even a small panel failed under this limit, the failures below would say
  // nothing about the large window.
  ASSERT_EQ(Panelhost({"info", small.string()}, folder.Path(), "150000").exitCode, 0)
      << "a small panel must fit in the limit";
  // Covers both ways in, the panel file given to info and the same file loaded by a script under
  // run.
  for (const std::string& argument : {file.string(), script}) {
    SCOPED_TRACE(argument);
    const test::ProcessResult result =
        Panelhost({argument == script ? "run" : "info", argument}, folder.Path(), "150000");
    EXPECT_EQ(result.exitCode, 2) << result.err;
    EXPECT_THAT(result.err, HasSubstr("panelhost: out of memory"));
    EXPECT_EQ(BlocksLeft(), std::vector<std::string>{});
  }
}

// --- bitmaps that are read -----------------------------------------------------------------------

TEST(Background, EveryKindReadKeepsItsColours) {
  // Must match the outside colour in the script below.
  constexpr uint32_t kOutside = 0x102030;
  std::string palette16, palette256;
  // Each entry is blue, green, red from the low byte up. Entry 3 has blue 48, green 24 and red
  // 207, which is 0xCF1830 in the picture, the colour expected at the left of the 4-bit case,
  // whose indices run from 3 to 10.
  for (uint32_t i = 0; i < 16; ++i)
    palette16 += Little(i * 16 | (i * 8) << 8 | (255 - i * 16) << 16, 4);
  // In the 8-bit case the window's bottom left pixel is index 100: blue 100, green 155, red 50, or
  // 0x329B64. Pixel 3, 0 comes from the file's last row, index 100 + 50 + 3 = 153, which gives
  // 0x4C6699.
  for (uint32_t i = 0; i < 256; ++i) palette256 += Little(i | (255 - i) << 8 | (i / 2) << 16, 4);
  struct Probe {
    int x, y;
    uint32_t colour;  // 0xRRGGBB in the window's picture
  };
  // Each probe set checks what its format could get wrong: the 16-bit value 0x07FF must widen to
  // full green and blue, 0x00FFFF; the alpha byte 0x80 must leave the colour unchanged; and a
  // height of -6 must put the file's first row at the top.
  struct Case {
    const char* name;
    std::string bitmap;  // 8 x 6 pixels
    std::vector<Probe> probes;
  } cases[] = {
      // Index 1 is past the one colour the palette gives: black, so the outside shows.
      {"1 bit, a palette of one colour",
       Bmp({.width = 8,
            .height = 6,
            .bits = 1,
            .palette = Little(0xFFFFFF, 4),
            .pixels = Rows(8, 6, 1, [](int x, int) { return uint32_t(x % 2); })}),
       {{0, 0, 0xFFFFFF}, {1, 0, kOutside}, {6, 5, 0xFFFFFF}, {7, 5, kOutside}}},
      {"4 bits",
       Bmp({.width = 8,
            .height = 6,
            .bits = 4,
            .palette = palette16,
            .pixels = Rows(8, 6, 4, [](int x, int) { return uint32_t(x + 3); })}),
       {{0, 0, 0xCF1830}, {7, 5, 0x5F50A0}}},
      // The first row of the file is the bottom row.
      {"8 bits",
       Bmp({.width = 8,
            .height = 6,
            .bits = 8,
            .palette = palette256,
            .pixels = Rows(8, 6, 8, [](int x, int row) { return uint32_t(100 + 10 * row + x); })}),
       {{0, 5, 0x329B64}, {3, 0, 0x4C6699}}},
      {"16 bits, five-six-five bit fields",
       Bmp({.width = 8,
            .height = 6,
            .bits = 16,
            .compression = 3,
            .masks = Little(0xF800, 4) + Little(0x07E0, 4) + Little(0x001F, 4),
            .pixels = Rows(8, 6, 16, [](int x, int) { return x < 4 ? 0xF800u : 0x07FFu; })}),
       {{0, 0, 0xFF0000}, {7, 5, 0x00FFFF}}},
      {"32 bits, a version 5 header with alpha",
       Bmp({.width = 8,
            .height = 6,
            .bits = 32,
            .compression = 3,
            .headerSize = 124,
            .masks = Little(0x00FF0000, 4) + Little(0x0000FF00, 4) + Little(0x000000FF, 4) +
                     Little(0xFF000000, 4),
            .pixels = Rows(8, 6, 32, [](int, int) { return 0x80332211u; })}),
       {{0, 0, 0x332211}, {7, 5, 0x332211}}},
      {"24 bits, rows from the top",
       Bmp({.width = 8,
            .height = -6,
            .bits = 24,
            .pixels =
                Rows(8, 6, 24, [](int, int row) { return row == 0 ? 0xAA5500u : 0x404040u; })}),
       {{0, 0, 0xAA5500}, {7, 0, 0xAA5500}, {0, 1, 0x404040}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempFolder folder;
    WriteFile(folder.Path() / "panel.bmp", c.bitmap);
    folder.Write("panel.cfg", OneWindow("file=panel.bmp\n"));
    const std::string script =
        folder.Write("run.panel", "panel panel.cfg\noutside 0x102030\npng window 0 window.png\n")
            .string();
    const test::ProcessResult result = Panelhost({"run", script}, folder.Path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Framebuffer window = ReadPng(folder.Path() / "window.png");
    // Checked before the probes, which read fixed positions up to 7, 5.
    ASSERT_EQ(window.width, 8);
    ASSERT_EQ(window.height, 6);
    for (const Probe& probe : c.probes)
      EXPECT_EQ(window.At(probe.x, probe.y) & 0xFFFFFF, probe.colour)
          << std::hex << "at " << std::dec << probe.x << "," << probe.y;
  }
}

// --- a gauge off the window's left edge on its top rows ------------------------------------------

TEST(PlacedGauge, OffTheLeftEdgeOnTheTopRowsIsDrawnAsFarAsTheWindowReaches) {
  test::TempFolder folder;
  test::WriteBmp(folder.Path() / "panel.bmp", 320, 200, [](int, int) { return 0x404448u; });
  // The first gauge loses its left 50 columns. The second, 92 x 80 at -30, -20, is clipped on the
  // left and the top and lies over the first, so the clipping is exercised for a scaled box as
  // well as an unscaled one.
  folder.Write("panel.cfg", OneWindow("file=panel.bmp\ngauge00=QM_tharsis.throttles, -50, 0\n"
                                      "gauge01=QM_tharsis.throttles, -30, -20, 92\n"));
  const std::string script =
      folder
          .Write("run.panel",
                 "panel panel.cfg\npass\npng window 0 window.png\nsampling nearest\n"
                 "png window 0 nearest.png\n")
          .string();
  // Runs one pass, as the panel script does, so both pictures show the gauge in the same state.
  const std::string alone =
      folder.Write("alone.panel", "load QM_tharsis.throttles\npass\npng gauge.png\n").string();
  for (const std::string& run : {script, alone}) {
    const test::ProcessResult result = Panelhost({"run", run}, folder.Path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
  }
  const Framebuffer gauge = ReadPng(folder.Path() / "gauge.png");
  ASSERT_EQ(gauge.width, 184);
  for (const char* name : {"window.png", "nearest.png"}) {
    SCOPED_TRACE(name);
    const Framebuffer window = ReadPng(folder.Path() / name);
    // Starts at row 60 because the small gauge covers the rows above: 80 rows from -20 end at row
    // 59. Window column x shows gauge column x + 50, which leaves 134 columns to compare. An
    // unscaled gauge must come out the same with either sampling.
    for (int y = 60; y < gauge.height; ++y)
      for (int x = 0; x < gauge.width - 50; ++x)
        ASSERT_EQ(window.At(x, y), gauge.At(x + 50, y)) << x << "," << y;
    // Right of the gauge, which ends at column 133, the background must be untouched.
    EXPECT_EQ(window.At(200, 100) & 0xFFFFFF, 0x404448u);
  }
}

// --- the fuzz corpora ----------------------------------------------------------------------------

TEST(FuzzCorpora, PanelhostInfoAnswersEveryPanelFileAndBitmapWithZeroOrTwo) {
  std::vector<std::filesystem::path> panels, bitmaps;
  for (const auto& entry : std::filesystem::directory_iterator(kCorpus / "panel_file"))
    panels.push_back(entry.path());
  for (const auto& entry : std::filesystem::directory_iterator(kCorpus / "bitmap"))
    bitmaps.push_back(entry.path());
  // An empty corpus folder would otherwise let the test pass with nothing tried.
  ASSERT_FALSE(panels.empty());
  ASSERT_FALSE(bitmaps.empty());
  // Accepts a panel that loads, exit 0, or one that is refused, exit 2, and a refusal has to name
  // the panel file first. Any other exit code fails, and the message is cut to 600 characters to
  // keep the log readable.
  auto answer = [](const test::TempFolder& folder, const std::string& what) {
    const std::filesystem::path file = folder.Path() / "panel.cfg";
    const test::ProcessResult result = Panelhost({"info", file.string()}, folder.Path());
    EXPECT_TRUE(result.exitCode == 0 || result.exitCode == 2)
        << what << ": exit " << result.exitCode << ": " << result.err.substr(0, 600);
    if (result.exitCode == 2) {
      EXPECT_THAT(result.err, StartsWith(file.string() + ":")) << what;
    }
  };
  // Each panel file in a folder like the one its fuzz target reads it in.
  for (const std::filesystem::path& panelFile : panels) {
    test::TempFolder folder;
    test::WriteBmp(folder.Path() / "panel.bmp", 320, 200,
                   [](int, int y) { return y < 50 ? 0u : 0x404040u; });
    test::WriteBmp(folder.Path() / "Small.BMP", 7, 5, [](int, int) { return 0x404040u; });
    // Copied under a fixed name, so the check for the message's start is the same for each corpus
    // file.
    std::filesystem::copy_file(panelFile, folder.Path() / "panel.cfg");
    answer(folder, panelFile.string());
  }
  // Each bitmap as a window's background.
  for (const std::filesystem::path& bitmap : bitmaps) {
    test::TempFolder folder;
    std::filesystem::copy_file(bitmap, folder.Path() / "panel.bmp");
    // A gauge is placed on the bitmap too, so a bitmap that is accepted also goes through the
    // layout of a gauge.
    folder.Write("panel.cfg", OneWindow("file=panel.bmp\ngauge00=QM_tharsis.throttles, 2, 3\n"));
    answer(folder, bitmap.string());
  }
}

}  // namespace
}  // namespace panel
