// SPDX-License-Identifier: MIT
// The records that gauge modules and their host share: elements, variables, mouse areas, headers.
#pragma once

#include <cstdint>
#include <cstring>

// Every field is fixed width or a native pointer, so the i686 Windows build gets the 32-bit layout
// and the x86-64 Linux build agrees with itself.

enum ElementKind : int32_t {
  StaticImage = 0,
  Needle = 1,
  Text = 2,
  Slider = 3,
  Icon = 4,
  Sprite = 6,
};

enum ImageFlags : uint32_t {
  Transparent = 0x1,
  Erase = 0x2,
  Bright = 0x4,
  Hidden = 0x40000000,
};

enum MouseAreaType : int32_t {
  EndOfList = 0,
  Parent = 1,
  Child = 2,
  EndParent = 3,
};

enum CursorId : int32_t {
  CursorNone = -1,
  CursorUpArrow = 1,
  CursorDownArrow = 2,
  CursorHand = 5,
};

enum MouseEventMask : uint32_t {
  LeftClick = 0x20000000,
  LeftDrag = 0x00800000,
};

struct GaugePoint {
  int32_t x;
  int32_t y;
};

struct GaugeSize {
  int32_t width;
  int32_t height;
};

struct GaugeBox {
  int32_t x;
  int32_t y;
  int32_t width;
  int32_t height;
};

// The value place holds a 64-bit float, or for integer and flag variables a 32-bit integer in its
// first four bytes; the accessors keep readers free of type punning.
struct HostVariable {
  uint32_t id;
  uint32_t hostWords[2];
  unsigned char value[8];
  unsigned char hostBytes[8];
};

inline double VariableNumber(const HostVariable& variable) {
  double number;
  std::memcpy(&number, variable.value, sizeof number);
  return number;
}

inline void SetVariableNumber(HostVariable& variable, double number) {
  std::memcpy(variable.value, &number, sizeof number);
}

inline int32_t VariableInteger(const HostVariable& variable) {
  int32_t integer;
  std::memcpy(&integer, variable.value, sizeof integer);
  return integer;
}

inline void SetVariableInteger(HostVariable& variable, int32_t integer) {
  std::memset(variable.value, 0, sizeof variable.value);
  std::memcpy(variable.value, &integer, sizeof integer);
}

using ValueCallback = double (*)(HostVariable* variable);
using ValueFunction = double (*)(double value);

struct FailureEntry {
  uint32_t key;
  uint32_t action;
};

struct GaugeHeader;

// The fields every element kind begins with. A kind's record embeds this as its first member, so a
// pointer to the header is a pointer to the element.
struct ElementHeader {
  int32_t kind;
  int32_t imageId;
  GaugePoint position;
  GaugePoint previousPosition;  // host-owned
  GaugePoint offset;
  GaugeHeader* gauge;
  void* hostState;  // host-owned
  ElementHeader** children;
  const FailureEntry* failures;
  uint32_t flags;
  uint32_t reserved[2];
};

// Words of an element that the host keeps for itself; the description leaves them zero.
struct HostWords {
  uint32_t words[4];
};

struct StaticImageElement {
  ElementHeader header;
  GaugeSize* image;  // set by InstallElements to the loaded bitmap, width and height first
  HostWords host;
};

struct NeedleElement {
  ElementHeader header;
  HostVariable source;
  ValueCallback callback;
  int32_t words[5];
  HostWords host;
};

struct TextElement {
  ElementHeader header;
  HostVariable sources[3];
  HostWords host;
  ValueCallback callback;
  uint32_t zero[2];
  ValueFunction valueFunction;
  char* buffer;  // set by the host to maxChars + 1 characters
  uint32_t zero2;
  GaugeSize box;
  uint32_t zero3[2];
  uint32_t foreground;  // 0x00BBGGRR
  uint32_t background;
  uint32_t highlight;
  HostWords host2;
  char fontName[32];
  int32_t fontWeight;
  int32_t charSet;
  uint32_t drawTextFormat;
  int32_t maxChars;
  HostWords host3;
};

struct SliderElement {
  ElementHeader header;
  HostVariable xSource;
  ValueCallback xCallback;
  double xScale;
  uint32_t zero;
  HostVariable ySource;
  ValueCallback yCallback;
  double yScale;
  HostWords host;
};

struct IconElement {
  ElementHeader header;
  HostVariable source;
  ValueCallback callback;
  uint32_t zero[2];
  double scale;
  int32_t offset;
  int32_t stateCount;
  HostWords host;
};

struct SpriteAxis {
  HostVariable source;
  ValueCallback callback;
  double scale;
};

struct SpriteElement {
  ElementHeader header;
  SpriteAxis x;
  SpriteAxis y;
  SpriteAxis rotation;
  float textureScaleX;
  float textureScaleY;
  uint32_t words[2];
  HostWords host;
};

using MouseHandler = int32_t (*)(GaugePoint* position, uint32_t event);

struct MouseArea {
  int32_t type;
  GaugeBox box;
  int32_t cursor;
  uint32_t helpId;
  uint32_t eventMask;
  uint32_t eventId;
  MouseHandler handler;
  uint32_t zero;
};

struct HostServiceTable {
  void (*QueryElements)(ElementHeader* root);
  void (*InstallElements)(ElementHeader* root, uint32_t resourceHandle);
  void (*InitializeElements)(ElementHeader* root);
  void (*UpdateElements)(ElementHeader* root);
  void (*GenerateElements)(ElementHeader* root, uint32_t phase);
  void (*DrawElements)(ElementHeader* root);
  void (*KillElements)(ElementHeader* root);
  void (*InstallMouseAreas)(MouseArea* areas, GaugeHeader* gauge, GaugeSize* size);
  void (*RegisterMouseAreas)(MouseArea* areas, GaugeHeader* gauge);
  void (*UnregisterMouseAreas)(MouseArea* areas, GaugeHeader* gauge);
  void (*SendEvent)(uint32_t eventId, int32_t value);
  void (*RegisterVariable)(HostVariable* variable);
  void (*ReadVariable)(HostVariable* variable);
};

struct GaugeHeader {
  int32_t version;
  const char* name;
  ElementHeader** elements;  // null-ended, holds only the root
  void (*query)();
  void (*install)(uint32_t resourceHandle);
  void (*initialize)();
  void (*update)();
  void (*generate)(uint32_t phase);
  void (*draw)();
  void (*kill)();
  uint32_t zero;
  uint32_t size;
  uint32_t zero2[10];
};

struct ModuleLinkage {
  int32_t moduleId;
  void (*init)();
  void (*deinit)();
  uint32_t zero[3];
  GaugeHeader* gauges[2];  // null-ended
};

constexpr uint32_t ServiceTableImportId = 0x0F;

struct ImportEntry {
  uint32_t id;
  HostServiceTable* serviceTable;
};

struct ImportTableRecord {
  ImportEntry entries[2];  // the service table slot, then the end entry
};

constexpr int32_t GaugeVersion = 610;
constexpr int32_t GaugeModuleId = 0x13;

// Linux stand-in for a PE resource section: one row per bitmap, a packed DIB (info header,
// palette, bottom-up rows) as Windows hands out a BITMAP resource; ended by a row with id 0.
struct ModuleBitmap {
  uint32_t id;
  const unsigned char* bytes;
  uint32_t size;
};

// Names for people and tests, made from the same table as the layout so they cannot drift.
struct ElementName {
  const ElementHeader* element;
  const char* name;
};

struct AreaName {
  const MouseArea* area;
  const char* name;
};

struct GaugeNameMap {
  const ElementName* elements;
  int32_t elementCount;
  const AreaName* areas;
  int32_t areaCount;
};

// Exported symbol names, one place for module and host.
#define GAUGE_LINKAGE_SYMBOL "Linkage"
#define GAUGE_IMPORT_TABLE_SYMBOL "ImportTable"
#define GAUGE_BITMAPS_SYMBOL "ModuleBitmaps"
#define GAUGE_NAME_MAP_SYMBOL "NameMap"
