// SPDX-License-Identifier: MIT
// A small gauge that exercises what the throttle quadrant does not: callbacks of every kind, a
// callback on a source without a variable, hiding elements on both sides in tree order, icon state
// scaling, standalone variable reads, overlapping mouse areas, a text reading all its sources and a
// source whose variable the gauge changes after install.
#include <cstdio>
#include <vector>

#include "frame/frame.h"

namespace {

// The ids lie 0x100 apart, which leaves room for the entries at offsets 3 and 6 that ModuleBitmaps
// adds for the ball and the lamp.
constexpr uint32_t BackdropBitmap = 0x100;
constexpr uint32_t BlockBitmap = 0x200;
constexpr uint32_t BallTexture = 0x300;
constexpr uint32_t LampBitmap = 0x400;
constexpr uint32_t DialBitmap = 0x500;

// Records that belong to no element. RegisterRecords registers them, and the callbacks read them
// through Services() when they need a value.
struct ProbeState {
  HostVariable hideRecord;   // 103: non-zero hides Early and Late
  HostVariable flagsRecord;  // 46, read as a flag word
};

// The flag record starts dirty so that a read that leaves stale bytes behind shows.
ProbeState Probe = {
    {103, {}, {}, {}},
    {46, {}, {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}, {}},
};

// Declared ahead because the callbacks write into these elements while the elements' initialisers
// name the callbacks.
extern SliderElement Early;
extern SliderElement Late;
extern TextElement Readout;
extern TextElement Echo;
extern TextElement FlagWord;
extern TextElement Rebound;
extern TextElement Pair;

// Used by Dial on variable 80: a value of 20 gives 40, so a test can tell the callback's result
// from the plain value.
double Doubled(HostVariable* variable) { return 2 * VariableNumber(*variable); }
double Identity(HostVariable* variable) { return VariableNumber(*variable); }

// Shows which record the host handed over: its own first source, by id.
double ReadoutCallback(HostVariable* variable) {
  // The size is maxChars plus one for the ending zero. Readout allows 4 characters, which "src0"
  // fills exactly.
  std::snprintf(Readout.buffer, Readout.maxChars + 1, "%s",
                variable == &Readout.sources[0] ? "src0" : "bad");
  // A fixed number unrelated to the variable, so it can be recognised wherever the host passes it
  // on.
  return 42.5;
}

// Serves as Readout's value function but writes into Echo, which has no callback of its own. Given
// the 42.5 from ReadoutCallback it shows "42.5", and it returns the value unchanged.
double EchoValue(double value) {
  std::snprintf(Echo.buffer, Echo.maxChars + 1, "%.1f", value);
  return value;
}

// Bar's second callback, whose source names variable 0; it ignores its argument and reads its own
// record. Bar stands between Early and Late among the children, so one call changes the flags of
// an element before it and of one after it.
double BarY(HostVariable*) {
  Services()->ReadVariable(&Probe.hideRecord);
  const bool hide = VariableNumber(Probe.hideRecord) != 0;
  // The flag is cleared as well as set, so both elements come back when the variable returns to
  // zero.
  for (SliderElement* element : {&Early, &Late}) {
    if (hide)
      element->header.flags |= Hidden;
    else
      element->header.flags &= ~static_cast<uint32_t>(Hidden);
  }
  return 3.0;
}

double FlagWordCallback(HostVariable*) {
  Services()->ReadVariable(&Probe.flagsRecord);
  bool clean = true;
  // The flag word takes the first four bytes; the other four start as 0xAA and count as clean once
  // the read has set them to zero. A value of 5 then shows as "00000005 clean", 14 characters of
  // the 16 allowed.
  for (int i = 4; i < 8; ++i) clean = clean && Probe.flagsRecord.value[i] == 0;
  std::snprintf(FlagWord.buffer, FlagWord.maxChars + 1, "%08X %s",
                static_cast<uint32_t>(VariableInteger(Probe.flagsRecord)),
                clean ? "clean" : "dirty");
  return 0;
}

double BallY(HostVariable*) { return -2.5; }

// Shows its source's value, then reads variable 66 from the next pass on: a gauge may point a
// bound source at another variable whenever it likes.
double ReboundCallback(HostVariable* variable) {
  std::snprintf(Rebound.buffer, Rebound.maxChars + 1, "%.0f", VariableNumber(*variable));
  // Changed after the text is made, so this pass still shows the old variable's value.
  Rebound.sources[0].id = 66;
  return 0;
}

// Shows its first and second sources, both filled before the callback.
double PairCallback(HostVariable* variable) {
  // Reaches the first source through the pointer it was given and the second through the element.
  // Values of 3 and 7 show as "3 7".
  std::snprintf(Pair.buffer, Pair.maxChars + 1, "%.0f %.0f", VariableNumber(variable[0]),
                VariableNumber(Pair.sources[1]));
  return 0;
}

constexpr ElementHeader Header(int32_t kind, uint32_t image, GaugePoint position,
                               uint32_t flags = Transparent) {
  // Takes the address of ModuleGaugeHeader, which is defined further down; only the address is
  // needed here. The child list stays null, so this suits elements without children.
  return {kind,     static_cast<int32_t>(image),
          position, {},
          {},       &ModuleGaugeHeader,
          nullptr,  nullptr,
          nullptr,  flags,
          {}};
}

constexpr HostVariable Source(uint32_t id) { return {id, {}, {}, {}}; }

constexpr TextElement TextAt(GaugePoint position, uint32_t source, ValueCallback callback,
                             ValueFunction function, int32_t maxChars) {
  TextElement text{};
  // The image number goes through uint32_t to fit Header's parameter and is turned back into -1
  // there.
  text.header = Header(Text, static_cast<uint32_t>(-1), position, Bright);
  text.sources[0] = Source(source);
  text.callback = callback;
  text.valueFunction = function;
  text.box = {0, 0};  // nothing drawn: the texts only carry strings for the tests
  text.foreground = 0xFFFFFF;
  text.background = 0x020302;
  text.highlight = 0x020302;
  // The name is an array inside the struct and cannot be assigned as a string, so it is filled
  // letter by letter; the zeros from the empty initialiser end it.
  text.fontName[0] = 'A';
  text.fontName[1] = 'r';
  text.fontName[2] = 'i';
  text.fontName[3] = 'a';
  text.fontName[4] = 'l';
  text.fontWeight = 700;
  text.charSet = 1;
  text.drawTextFormat = 37;
  // The callbacks derive their snprintf size from this number, so it must not exceed what the
  // buffer holds beside its ending zero.
  text.maxChars = maxChars;
  return text;
}

SliderElement Early = {
    Header(Slider, BlockBitmap, {0, 0}), Source(0), nullptr, 0, 0, Source(0), nullptr, 0, {}};
NeedleElement Dial = {
    Header(Needle, DialBitmap, {10, 5}), Source(80), Doubled, {0, 0, 0, 1, 1}, {}};
TextElement Readout = TextAt({0, 0}, 61, ReadoutCallback, EchoValue, 4);
SliderElement Bar = {
    Header(Slider, BlockBitmap, {2, 4}), Source(61), nullptr, 1.0, 0, Source(0), BarY, 1.0, {}};
IconElement Lamp = {Header(Icon, LampBitmap, {12, 0}), Source(41), Identity, {}, 1.0, 0, 3, {}};
// Reads the same variable 41 as Lamp but without a callback and with other scaling numbers, so one
// value can be compared through both.
IconElement Stepped = {Header(Icon, LampBitmap, {14, 0}), Source(41), nullptr, {}, 2.0, 1, 4, {}};
SliderElement Late = {
    Header(Slider, BlockBitmap, {16, 0}), Source(0), nullptr, 0, 0, Source(0), nullptr, 0, {}};
TextElement Echo = TextAt({0, 5}, 0, nullptr, nullptr, 8);
TextElement FlagWord = TextAt({10, 5}, 0, FlagWordCallback, nullptr, 16);
SpriteElement Ball = {Header(Sprite, BallTexture, {0, 0}),
                      {Source(69), nullptr, 1.0},
                      {Source(0), BallY, 1.0},
                      {Source(80), nullptr, -1.0},
                      0.5f,
                      0.5f,
                      {1, 1},
                      {}};

TextElement Rebound = TextAt({18, 8}, 65, ReboundCallback, nullptr, 8);
// TextAt fills the first source only, so the second is added here before the element is stored.
TextElement Pair = [] {
  TextElement text = TextAt({18, 9}, 61, PairCallback, nullptr, 16);
  text.sources[1] = Source(65);
  return text;
}();

// The order matters: Early must come before Bar and Late after it for the hiding test, and Ball is
// found by its place in the tree. The null pointer ends the list.
ElementHeader* BackdropChildren[] = {
    &Early.header,   &Dial.header, &Readout.header, &Bar.header,      &Lamp.header,
    &Stepped.header, &Late.header, &Echo.header,    &FlagWord.header, &Ball.header,
    &Rebound.header, &Pair.header, nullptr};

// Written out in full because it carries the child list, which Header would leave null.
StaticImageElement Backdrop = {{StaticImage,
                                BackdropBitmap,
                                {0, 0},
                                {},
                                {},
                                &ModuleGaugeHeader,
                                nullptr,
                                BackdropChildren,
                                nullptr,
                                Transparent,
                                {}},
                               nullptr,
                               {}};

ElementHeader* GaugeElements[] = {&Backdrop.header, nullptr};

// Packs the position into one number: x 12 and y 3 give 1203. The two parts stay readable while y
// is from 0 to 99.
int32_t Report(uint32_t event, const GaugePoint* position) {
  Services()->SendEvent(event, position->x * 100 + position->y);
  return 0;
}
// The four handlers differ only in their event number, which tells a test which area took the
// click or drag.
int32_t OnLeft(GaugePoint* position, uint32_t) { return Report(0x2000, position); }
int32_t OnOverlap(GaugePoint* position, uint32_t) { return Report(0x2001, position); }
int32_t OnEdge(GaugePoint* position, uint32_t) { return Report(0x2002, position); }
int32_t OnWhole(GaugePoint* position, uint32_t) { return Report(0x2003, position); }

void RegisterRecords() {
  Services()->RegisterVariable(&Probe.hideRecord);
  Services()->RegisterVariable(&Probe.flagsRecord);
}

// A picture of one colour; index 0 stays pure black.
std::vector<unsigned char> SolidDib(int width, int height, unsigned char r, unsigned char g,
                                    unsigned char b) {
  // Rows of a DIB are padded to a multiple of four bytes: a width of 3 or 1 gives 4, and 20 stays
  // 20.
  const int stride = (width + 3) & ~3;
  // A 40-byte header, two palette entries of four bytes and the pixels. The 20 by 10 backdrop
  // takes 48 + 200 = 248 bytes.
  std::vector<unsigned char> dib(40 + 2 * 4 + static_cast<size_t>(stride) * height, 0);
  // Writes the lowest byte first, as the DIB format wants, whatever the byte order of the machine.
  auto put32 = [&](size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) dib[at + i] = static_cast<unsigned char>(value >> (8 * i));
  };
  put32(0, 40);
  put32(4, static_cast<uint32_t>(width));
  put32(8, static_cast<uint32_t>(height));
  // One plane and 8 bits a pixel, both 16-bit fields whose high bytes are already zero.
  dib[12] = 1;
  dib[14] = 8;
  put32(32, 2);
  // Palette entry 1 starts at 40 + 4 = 44 and is stored blue first. Entry 0 keeps its zeros and so
  // is black.
  dib[44] = b;
  dib[45] = g;
  dib[46] = r;
  // Pixels start at byte 48. All get index 1, so the row order does not matter, and the padding
  // stays zero.
  for (int row = 0; row < height; ++row)
    for (int x = 0; x < width; ++x) dib[48 + static_cast<size_t>(row) * stride + x] = 1;
  return dib;
}

const std::vector<unsigned char> BackdropDib = SolidDib(20, 10, 10, 20, 30);
const std::vector<unsigned char> BlockDib = SolidDib(2, 2, 255, 0, 0);
const std::vector<unsigned char> TextureDib = SolidDib(4, 4, 0, 0, 255);
// All pure black: the sprite draws nothing, so it does not cover the pixels the tests probe.
const std::vector<unsigned char> MaskDib = SolidDib(20, 10, 0, 0, 0);
const std::vector<unsigned char> LampDib = SolidDib(1, 1, 0, 255, 0);
const std::vector<unsigned char> DialDib = SolidDib(3, 1, 255, 255, 0);

}  // namespace

GaugeHeader ModuleGaugeHeader = {
    GaugeVersion, "ProbeGauge", GaugeElements, GAUGE_HEADER_ROUTINES, 0, 1, {}};

// Left and Overlap share the columns 5 to 9, and Edge runs past the 20 pixels of the backdrop.
// Whole covers the full backdrop but takes drags only. AreaNames refers to these entries by index,
// so a new one before them shifts the names.
MouseArea ModuleMouseAreas[] = {
    {Parent, {0, 0, 0, 0}, CursorNone, 0, 0, 0, nullptr, 0},
    {Child, {0, 0, 10, 10}, CursorHand, 0, LeftClick, 0, OnLeft, 0},
    {Child, {5, 0, 10, 10}, CursorUpArrow, 0, LeftClick | LeftDrag, 0, OnOverlap, 0},
    {Child, {15, 0, 10, 10}, CursorDownArrow, 0, LeftClick, 0, OnEdge, 0},
    {Child, {0, 0, 20, 10}, CursorNone, 0, LeftDrag, 0, OnWhole, 0},
    {EndParent, {0, 0, 0, 0}, CursorNone, 0, 0, 0, nullptr, 0},
    {EndOfList, {0, 0, 0, 0}, CursorNone, 0, 0, 0, nullptr, 0},
};

// Each placement starts with Rebound on variable 65, whatever the last one left.
static void PointReboundAt65() { Rebound.sources[0].id = 65; }

const GaugeWork ModuleGaugeWork = {PointReboundAt65, RegisterRecords, nullptr};

namespace {

// Pairs each name with the address of the element's header, so a name stays right if the order of
// the children changes.
const ElementName ElementNames[] = {
    {&Backdrop.header, "Backdrop"}, {&Early.header, "Early"},     {&Dial.header, "Dial"},
    {&Readout.header, "Readout"},   {&Bar.header, "Bar"},         {&Lamp.header, "Lamp"},
    {&Stepped.header, "Stepped"},   {&Late.header, "Late"},       {&Echo.header, "Echo"},
    {&FlagWord.header, "FlagWord"}, {&Rebound.header, "Rebound"}, {&Pair.header, "Pair"},
    // Ball stays unnamed: it is addressed by tree number.
};

// Starts at index 1 because entry 0 is the Parent that opens the group.
const AreaName AreaNames[] = {
    {&ModuleMouseAreas[1], "Left"},
    {&ModuleMouseAreas[2], "Overlap"},
    {&ModuleMouseAreas[3], "Edge"},
    {&ModuleMouseAreas[4], "Whole"},
};

}  // namespace

extern "C" {
// A const at namespace scope is local to its source file unless declared extern, so without this
// line the map would not be exported.
extern GAUGE_EXPORT const GaugeNameMap NameMap;
const GaugeNameMap NameMap = {ElementNames, sizeof ElementNames / sizeof *ElementNames, AreaNames,
                              sizeof AreaNames / sizeof *AreaNames};

extern GAUGE_EXPORT const ModuleBitmap ModuleBitmaps[];
// Must stay below the picture vectors: objects in one source file are initialised in order, and
// data() and size() need them filled. The vectors are const, so the pointers remain valid while
// the module is loaded. The zero entry ends the list.
const ModuleBitmap ModuleBitmaps[] = {
    {BackdropBitmap, BackdropDib.data(), static_cast<uint32_t>(BackdropDib.size())},
    {BlockBitmap, BlockDib.data(), static_cast<uint32_t>(BlockDib.size())},
    {BallTexture, TextureDib.data(), static_cast<uint32_t>(TextureDib.size())},
    {BallTexture + 3, MaskDib.data(), static_cast<uint32_t>(MaskDib.size())},
    {LampBitmap, LampDib.data(), static_cast<uint32_t>(LampDib.size())},
    {LampBitmap + 3, LampDib.data(), static_cast<uint32_t>(LampDib.size())},
    {LampBitmap + 6, LampDib.data(), static_cast<uint32_t>(LampDib.size())},
    {DialBitmap, DialDib.data(), static_cast<uint32_t>(DialDib.size())},
    {0, nullptr, 0},
};
}
