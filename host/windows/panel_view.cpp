// SPDX-License-Identifier: MIT
// panelhost.exe view: each shown panel window (or each gauge) in a plain Win32 window, drawn by
// the same renderer and window compositor as everywhere, the mouse on the placed gauges with each
// area's cursor, the window menu on a right click, live reload of the panel file and its bitmaps.
#include "host/windows/panel_view.h"

#include <windows.h>
// (after windows.h)
#include <windowsx.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <deque>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>

#include "host/core/error.h"
#include "host/core/named_block.h"
#include "host/core/panel.h"
#include "host/core/state_json.h"
#include "host/core/stop_signal.h"
#include "host/panels/panel_layout.h"
#include "host/panels/viewer/file_watch.h"
#include "host/panels/window_compositor.h"

namespace panel::windows {

namespace {

// Runs the panel on one window thread: a message window's timer advances it by the clock, and each
// batch of passes invalidates the shown windows, whose WM_PAINT composes the picture to fit. View
// registers the window class, builds a Viewer and runs its Loop; WindowProcedure finds the Viewer
// in the window's user data and hands messages to Handle. Mouse points go back through the scale
// noted by the last Paint to panel pixels, then to a gauge. The standard input reader and the
// console handler run on other threads, so they leave a line or a flag behind and post a message
// for the window thread.
constexpr UINT kControlLine = WM_APP + 1;
// Menu item i has the id 100 + i, so view 2 is 102. The ids must stay above 0, which
// TrackPopupMenu returns when nothing is chosen.
constexpr UINT_PTR kFirstMenuItem = 100;
constexpr wchar_t kClassName[] = L"panelhost.panel";

// Atomic because the system calls the console handler on a thread of its own, while Tick reads the
// flag on the window thread.
std::atomic<bool> consoleQuit{false};
HANDLE viewDone = nullptr;     // set once the viewer has unwound
HWND messageWindow = nullptr;  // the timer's and the control lines' window

// Ctrl-Break and the console closing end the viewer as closing its windows does; for the
// console closing, the process waits here until the viewer has unwound (gauges killed, block
// released), as the system gives it a few seconds.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT &&
      event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT)
    return FALSE;
  // Ctrl-C goes on to the C runtime's handler, which notes SIGINT: the viewer ends on it as every
  // command does (exit 130).
  if (event == CTRL_C_EVENT) return FALSE;
  // The handler leaves the work to Tick: the windows belong to the thread that made them and must
  // be destroyed there.
  consoleQuit = true;
  PostMessageW(messageWindow, WM_NULL, 0, 0);
  // Ctrl-Break skips the wait, as the process lives on once it is handled. After the other events
  // the system may end the process as soon as this returns.
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && viewDone)
    WaitForSingleObject(viewDone, 4000);
  return TRUE;
}

// The lines of standard input, read on a thread of their own and handed to the window thread.
class ControlLines {
 public:
  // The lock must exist before the thread starts, since Read may take it at once. The queue and
  // the closed flag are ready by then through their member initialisers.
  ControlLines() {
    InitializeCriticalSection(&lock_);
    thread_ = CreateThread(nullptr, 0, &ControlLines::Read, this, 0, nullptr);
  }
  // Not copyable, as the reader thread keeps a pointer to this very object.
  ControlLines(const ControlLines&) = delete;
  ControlLines& operator=(const ControlLines&) = delete;

  // Takes the oldest waiting line, or nothing when the queue is empty; it does not block for
  // input. The line is moved out under the lock and handled by the caller after the lock is
  // released, so a slow command does not hold up the reader.
  std::optional<std::string> Next() {
    EnterCriticalSection(&lock_);
    std::optional<std::string> line;
    if (!lines_.empty()) {
      line = std::move(lines_.front());
      lines_.pop_front();
    }
    LeaveCriticalSection(&lock_);
    return line;
  }
  bool Closed() const { return closed_; }

 private:
  static DWORD WINAPI Read(void* self) {
    auto& control = *static_cast<ControlLines*>(self);
    // fgets stores at most 4095 characters at a time, so a longer line is queued in several
    // pieces.
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, stdin)) {
      // Both line endings are stripped, so "sync\r\n" and "sync\n" both arrive as "sync".
      std::string line(buffer);
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      EnterCriticalSection(&control.lock_);
      control.lines_.push_back(std::move(line));
      LeaveCriticalSection(&control.lock_);
      // The line is queued before the message is posted, so the window thread finds it when it
      // wakes. One message may drain several lines, and a later one may then find none.
      PostMessageW(messageWindow, kControlLine, 0, 0);
    }
    // End of input or a read error ends the loop. The flag is set after the last line was queued,
    // and the extra message makes the window thread look at it.
    control.closed_ = true;
    PostMessageW(messageWindow, kControlLine, 0, 0);
    return 0;
  }

  CRITICAL_SECTION lock_;
  HANDLE thread_ = nullptr;
  std::deque<std::string> lines_;
  std::atomic<bool> closed_{false};
};

// An arrow cursor, up or down, drawn from its rows: black outline, white inside.
HCURSOR ArrowCursor(bool up) {
  const int w = GetSystemMetrics(SM_CXCURSOR), h = GetSystemMetrics(SM_CYCURSOR);
  // One bit per pixel, w / 8 bytes per row. AND 1 with XOR 0 leaves the screen as it is, so the
  // cursor starts fully transparent; AND 0 paints black, or white where XOR is 1.
  std::vector<BYTE> andMask(static_cast<size_t>(w / 8) * h, 0xFF), xorMask(andMask.size(), 0);
  const auto put = [&](int x, int y, bool white) {
    if (x < 0 || y < 0 || x >= w || y >= h) return;
    // The shape is described tip first. For the down arrow the rows are mirrored, so the tip, y =
    // 0, lands on row 16, which is also where its hot spot is.
    const int row = up ? y : 16 - y;
    const size_t at = static_cast<size_t>(row) * (w / 8) + x / 8;
    // The leftmost pixel is the highest bit: x = 10 is byte 1 of the row with the bit 0x80 >> 2 =
    // 0x20.
    const BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
    andMask[at] &= static_cast<BYTE>(~bit);
    if (white) xorMask[at] |= bit;
  };
  // Row 0 is the single pixel x = 8, row 5 spans 3 to 13 and row 8 spans 0 to 16; from row 9 the
  // shaft spans 5 to 11. In row 8 the black underside of the head is left open from 5 to 11, where
  // the shaft joins it.
  for (int y = 0; y <= 16; ++y) {
    const int half = y <= 8 ? y : 3;  // the head widens to row 8, then a shaft 7 wide
    for (int x = 8 - half; x <= 8 + half; ++x) {
      const bool edge = x == 8 - half || x == 8 + half || y == 16 || (y == 8 && (x < 5 || x > 11));
      put(x, y, !edge);
    }
  }
  return CreateCursor(GetModuleHandleW(nullptr), 8, up ? 0 : 16, w, h, andMask.data(),
                      xorMask.data());
}

std::wstring Wide(const std::string& text) {
  // An empty text is answered here because MultiByteToWideChar fails on a length of 0.
  if (text.empty()) return {};
  // The first call measures and the second converts. The length is passed explicitly, so no
  // terminating null is counted or written into the string.
  const int length =
      MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return wide;
}

// Empty text means no position was given. "100,50" gives {100, 50}; "100;50", "100" and "100,50x"
// throw, the last because the read into extra must find nothing after the second number.
std::optional<std::pair<int, int>> ParsePosition(const std::string& text) {
  if (text.empty()) return std::nullopt;
  int x = 0, y = 0;
  char comma = 0, extra = 0;
  std::istringstream in(text);
  if (!(in >> x >> comma >> y) || comma != ',' || (in >> extra))
    throw Error("--position " + text + ": give X,Y, the first window's top-left corner");
  return std::pair{x, y};
}

class Viewer {
 public:
  // Sets everything up in dependent steps: the panel, its gauges and views, the message window, a
  // first pass, the visible windows and last the input reader. The reader comes after the message
  // window because it posts to it.
  explicit Viewer(const ViewRun& run) : run_(run), panel_(Options()) {
    panel_.SetPassesPerSecond(run.passesPerSecond);
    try {
      // The shared block is optional here: when it cannot be opened, the reason is printed and the
      // viewer goes on without it.
      panel_.AttachBlock(NamedBlock::Open());
    } catch (const Error& error) {
      std::cerr << "panelhost.exe view: " << error.what() << "\n";
    }
    draw_.sampling = run.nearest ? panels::Sampling::Nearest : panels::Sampling::Bilinear;
    // A lone subject with this ending is a panel file. With two or more subjects each one is
    // loaded as a gauge, whatever its ending.
    const bool panelFile = run.subjects.size() == 1 &&
                           (run.subjects[0].ends_with(".cfg") || run.subjects[0].ends_with(".CFG"));
    if (panelFile) {
      panelFile_ = run.subjects[0];
      layout_ = panels::PanelLayout::Load(panelFile_, panel_);
      layout_->Place(panel_);
      for (const panels::PanelWindow& window : layout_->Windows())
        views_.push_back(
            MakeView(window.config.number, window.config.title, window.config.visible, nullptr));
      WatchFiles();
    } else {
      for (const std::string& subject : run.subjects) {
        // Gauge windows have no number of their own, so they are numbered 0, 1, 2 in the order
        // given.
        Gauge& gauge = panel_.Load(subject);
        views_.push_back(
            MakeView(static_cast<int>(views_.size()), std::string(gauge.Name()), true, &gauge));
      }
    }
    // A child of HWND_MESSAGE is never shown. It exists apart from the views, so hiding any of
    // them does not stop the timer or the control lines.
    messageWindow = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    GetModuleHandleW(nullptr), this);
    if (!messageWindow)
      throw Error("cannot make a message window: error " + std::to_string(GetLastError()));
    upArrow_ = ArrowCursor(true);
    downArrow_ = ArrowCursor(false);
    // One pass runs before the windows open, because Create paints each window at once and would
    // otherwise show gauges that have not run yet.
    panel_.Pass();
    OpenWindows();
    // Never freed: its reader thread may still wait in a read of standard input when the viewer
    // ends, and the process ends it there.
    if (run.control) control_ = new ControlLines();
  }

  // The windows go first, while the members that Handle uses are still alive: DestroyWindow sends
  // messages that come back into this object.
  ~Viewer() {
    for (View& view : views_)
      if (view.hwnd) DestroyWindow(view.hwnd);
    if (upArrow_) DestroyCursor(upArrow_);
    if (downArrow_) DestroyCursor(downArrow_);
    if (messageWindow) DestroyWindow(messageWindow);
    messageWindow = nullptr;
  }
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  // The passes run from a timer of the message window, so that they go on while a modal loop
  // (a window moved or sized, a menu open) holds the thread; the control lines reach it there too.
  int Loop() {
    start_ = std::chrono::steady_clock::now();
    // Set to the start time, so the first Tick already checks the watched files.
    nextWatch_ = start_;
    if (run_.control) {
      for (const View& view : views_)
        if (view.hwnd) std::cout << "window " << view.number << " \"" << view.title << "\"\n";
      // The controlling program can wait for this line; endl flushes it, as output to a pipe is
      // otherwise held back in a buffer.
      std::cout << "ready" << std::endl;
    }
    SetTimer(messageWindow, 1, 10, nullptr);
    MSG message;
    // The null window handle takes messages for all windows of this thread. The test for more than
    // 0 ends the loop on WM_QUIT (0) as well as on an error (-1).
    while (!quit_ && GetMessageW(&message, nullptr, 0, 0) > 0) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    KillTimer(messageWindow, 1);
    return 0;
  }

  // Runs what the clock owes, not one pass per timer message, since timer messages come late or
  // merge when the thread is busy. At 18 passes a second, 2.5 seconds after the start, due is 45.
  void Tick() {
    if (consoleQuit || StopSignal()) {
      Quit();
      return;
    }
    const auto now = std::chrono::steady_clock::now();
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    const auto due = static_cast<uint64_t>(elapsed * panel_.PassesPerSecond());
    if (due > passes_) {
      // A machine too slow for the rate skips passes instead of falling behind for ever.
      passes_ = std::max(passes_, due - std::min<uint64_t>(due, 3));
      // With due at 100 and passes_ at 90, the count has jumped to 97 and three passes run here.
      // When due is below 3 the subtraction gives 0 and does not wrap around.
      while (passes_ < due) {
        panel_.Pass();
        ++passes_;
      }
      Redraw();
      // A sync is answered once a pass has completed after the command was taken, so its effect on
      // the gauges can be read from the state.
      if (syncAfter_ && panel_.Passes() > *syncAfter_) {
        Answer("ok pass " + std::to_string(panel_.Passes()));
        syncAfter_.reset();
      }
    }
    if (!panelFile_.empty() && now >= nextWatch_) {
      Reload();
      nextWatch_ = now + std::chrono::milliseconds(400);
    }
  }

  // Ends nothing itself: the flag is seen by Loop after the current message, so it can be called
  // from deep inside a handler while the views are still in use.
  void Quit() {
    quit_ = true;
    PostMessageW(messageWindow, WM_NULL, 0, 0);  // GetMessage returns, the loop sees it
  }

  LRESULT Handle(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // While a window is being created its handle is not yet stored, so its first messages match
    // neither this test nor ViewOf and get the default treatment.
    if (hwnd == messageWindow) {
      if (message == WM_TIMER) Tick();
      if (message == kControlLine) TakeControlLines();
      return message == WM_TIMER || message == kControlLine
                 ? 0
                 : DefWindowProcW(hwnd, message, wparam, lparam);
    }
    View* view = ViewOf(hwnd);
    if (!view) return DefWindowProcW(hwnd, message, wparam, lparam);
    switch (message) {
      case WM_PAINT:
        Paint(*view);
        return 0;
      case WM_ERASEBKGND:
        // Reports the background as erased without touching it. Paint covers the picture and the
        // bands around it itself, and an erase in between would flicker.
        return 1;
      case WM_SIZE:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
      case WM_LBUTTONDOWN:
        Press(*view, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
        return 0;
      case WM_MOUSEMOVE:
        if (held_ && held_->view == view) Drag(*view, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
        return 0;
      case WM_LBUTTONUP:
        // ReleaseCapture sends WM_CAPTURECHANGED straight back into this method, which clears
        // held_ too; the second reset is harmless.
        if (held_) ReleaseCapture();
        held_.reset();
        return 0;
      // Another window or a menu has taken the mouse, so no button-up will follow here; the drag
      // ends now.
      case WM_CAPTURECHANGED:
        held_.reset();
        return 0;
      case WM_RBUTTONUP:
        ShowMenu(hwnd, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
        return 0;
      case WM_SETCURSOR:
        // Over the frame and the title bar the default procedure picks the cursor, such as the
        // sizing arrows.
        if (LOWORD(lparam) == HTCLIENT) {
          SetCursor(CursorOver(*view));
          return TRUE;
        }
        break;
      case WM_KEYDOWN:
        if (wparam == VK_ESCAPE || wparam == 'Q') Quit();
        return 0;
      case WM_CLOSE:
        // Closing a window hides it, as the simulator's do; with the last one the viewer ends.
        Show(*view, false);
        if (std::none_of(views_.begin(), views_.end(), [](const View& v) { return v.shown; }))
          Quit();
        // The default procedure would destroy the window. Returning here keeps it, so that the
        // menu can show it again where it was.
        return 0;
      default:
        break;
    }
    return DefWindowProcW(hwnd, message, wparam, lparam);
  }

 private:
  struct View {
    int number = 0;
    std::string title;
    bool shown = false;
    Gauge* gauge = nullptr;  // a gauge's own window; else a panel window
    HWND hwnd = nullptr;
    Framebuffer backdrop;  // the panel window's backdrop at the size last drawn
    int32_t drawnLeft = 0, drawnTop = 0, drawnWidth = 0, drawnHeight = 0;
  };

  static View MakeView(int number, const std::string& title, bool shown, Gauge* gauge) {
    View view;
    view.number = number;
    view.title = title;
    view.shown = shown;
    view.gauge = gauge;
    return view;
  }

  // What a left-button drag holds on to. The pointers are borrowed, so the drag must be dropped
  // before the views or the layout change, as Reload does.
  struct Held {
    View* view;
    const panels::PlacedGauge* placed;  // null in a gauge's own window
    Gauge* gauge;
    MouseArea* area;
  };

  PanelOptions Options() {
    PanelOptions options;
    options.passesPerSecond = run_.passesPerSecond;
    // A module's message box is modal to the first window.
    options.presentMessage = [this](const ShownMessage& message) {
      // Stays null while no window is open yet, as when a module speaks up during loading; the box
      // then has no owner.
      HWND parent = nullptr;
      for (const View& view : views_)
        if (view.hwnd) {
          parent = view.hwnd;
          break;
        }
      const int button = MessageBoxA(parent, message.text.c_str(), message.caption.c_str(),
                                     static_cast<UINT>(message.style));
      // MessageBoxA returns 0 when it could not show the box, and the message then goes to
      // standard error.
      return button == 0 ? PresentOnStderr(message) : button;
    };
    return options;
  }

  const panels::PanelWindow* WindowOf(const View& view) const {
    // Looks the window up by number at each call, so a view keeps no pointer into a layout that
    // Reload replaces.
    if (view.gauge || !layout_) return nullptr;
    for (const panels::PanelWindow& window : layout_->Windows())
      if (window.config.number == view.number) return &window;
    return nullptr;
  }

  // The size before any fitting: a gauge's own, or the panel window's times its size ratio,
  // rounded. 1024 wide at a ratio of 0.75 gives 768. The floor of 1 matters because Paint and
  // ToNatural divide by the result.
  std::pair<int32_t, int32_t> NaturalSize(const View& view) const {
    if (view.gauge) return {view.gauge->Size().width, view.gauge->Size().height};
    const panels::PanelWindow* window = WindowOf(view);
    if (!window) return {1, 1};
    const double ratio = window->config.windowSizeRatio.value_or(1.0);
    return {std::max(1, static_cast<int32_t>(window->Width() * ratio + 0.5)),
            std::max(1, static_cast<int32_t>(window->Height() * ratio + 0.5))};
  }

  View* ViewOf(HWND hwnd) {
    for (View& view : views_)
      if (view.hwnd == hwnd) return &view;
    return nullptr;
  }

  void OpenWindows() {
    std::optional<std::pair<int, int>> next = ParsePosition(run_.position);
    bool first = true;
    for (View& view : views_) {
      if (!view.shown || view.hwnd) continue;
      Create(view, first && run_.fullscreen, next);
      if (next) {
        RECT frame{};
        GetWindowRect(view.hwnd, &frame);
        // With a position given, the windows line up side by side: if the first starts at 100,50
        // and its frame is 400 wide, the next starts at 500,50.
        next->first = frame.right;
      }
      first = false;
    }
  }

  void Create(View& view, bool fullscreen, std::optional<std::pair<int, int>> at) {
    const auto [width, height] = NaturalSize(view);
    DWORD style = WS_OVERLAPPEDWINDOW;
    int x = CW_USEDEFAULT, y = CW_USEDEFAULT, w = width, h = height;
    if (fullscreen) {
      style = WS_POPUP;
      x = 0;
      y = 0;
      w = GetSystemMetrics(SM_CXSCREEN);
      h = GetSystemMetrics(SM_CYSCREEN);
    } else {
      RECT rect{0, 0, width, height};
      // The natural size is meant for the client area, so the frame and title bar are added around
      // it; the picture then opens at scale 1.
      AdjustWindowRect(&rect, style, FALSE);
      w = rect.right - rect.left;
      h = rect.bottom - rect.top;
      if (at) {
        x = at->first;
        y = at->second;
      }
    }
    view.hwnd = CreateWindowExW(0, kClassName, Wide(view.title).c_str(), style, x, y, w, h, nullptr,
                                nullptr, GetModuleHandleW(nullptr), this);
    if (!view.hwnd) throw Error("cannot open a window: error " + std::to_string(GetLastError()));
    ShowWindow(view.hwnd, SW_SHOW);
    // Paints at once instead of waiting for the queue. view.hwnd must already be set, since Handle
    // finds the view by it.
    UpdateWindow(view.hwnd);
  }

  void Show(View& view, bool shown) {
    view.shown = shown;
    // A view that started hidden gets its window the first time it is shown; hiding keeps the
    // window for later.
    if (shown && !view.hwnd) Create(view, false, std::nullopt);
    if (view.hwnd) ShowWindow(view.hwnd, shown ? SW_SHOW : SW_HIDE);
    if (held_ && held_->view == &view) held_.reset();
  }

  void Redraw() {
    for (View& view : views_)
      if (view.shown && view.hwnd) InvalidateRect(view.hwnd, nullptr, FALSE);
  }

  // The picture fitted whole into the client area, centred, composed at the pixels it fills.
  void Paint(View& view) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(view.hwnd, &paint);
    RECT client{};
    GetClientRect(view.hwnd, &client);
    const int32_t cw = std::max<int32_t>(1, client.right), ch = std::max<int32_t>(1, client.bottom);
    const auto [nw, nh] = NaturalSize(view);
    // The smaller ratio makes the whole picture fit. A panel of 800x600 in a client area of
    // 1000x600 has the ratios 1.25 and 1, so it is drawn at 800x600 with drawnLeft 100 and
    // drawnTop 0.
    const double scale = std::min(static_cast<double>(cw) / nw, static_cast<double>(ch) / nh);
    const int32_t dw = std::clamp<int32_t>(static_cast<int32_t>(nw * scale + 0.5), 1, cw);
    const int32_t dh = std::clamp<int32_t>(static_cast<int32_t>(nh * scale + 0.5), 1, ch);
    // Kept in the view because ToNatural turns mouse points back with the same place and size.
    view.drawnLeft = (cw - dw) / 2;
    view.drawnTop = (ch - dh) / 2;
    view.drawnWidth = dw;
    view.drawnHeight = dh;
    Framebuffer picture;
    if (view.gauge) {
      picture = panels::Resample(panel_.Picture(*view.gauge), dw, dh, draw_.sampling);
    } else if (const panels::PanelWindow* window = WindowOf(view)) {
      // The scaled backdrop is reused until the drawn size changes, so an ordinary repaint does
      // not scale it again.
      if (view.backdrop.width != dw || view.backdrop.height != dh)
        view.backdrop = panels::PanelLayout::BackdropAt(*window, draw_.outside, dw, dh);
      picture = layout_->PictureAt(panel_, *window, draw_, view.backdrop);
    }
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // Four bands cover what the picture leaves free: above and below at full width, then left and
    // right at the picture's height. They do not overlap the picture, so it never flashes black.
    RECT band;
    SetRect(&band, 0, 0, cw, view.drawnTop);
    FillRect(dc, &band, black);
    SetRect(&band, 0, view.drawnTop + dh, cw, ch);
    FillRect(dc, &band, black);
    SetRect(&band, 0, view.drawnTop, view.drawnLeft, view.drawnTop + dh);
    FillRect(dc, &band, black);
    SetRect(&band, view.drawnLeft + dw, view.drawnTop, cw, view.drawnTop + dh);
    FillRect(dc, &band, black);
    if (picture.width > 0 && picture.height > 0) {
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof info.bmiHeader;
      info.bmiHeader.biWidth = picture.width;
      info.bmiHeader.biHeight = -picture.height;  // rows top first
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 32;
      info.bmiHeader.biCompression = BI_RGB;
      // Copies pixel for pixel without scaling, as the picture was already composed at the drawn
      // size.
      SetDIBitsToDevice(dc, view.drawnLeft, view.drawnTop, static_cast<DWORD>(picture.width),
                        static_cast<DWORD>(picture.height), 0, 0, 0,
                        static_cast<UINT>(picture.height), picture.pixels.data(), &info,
                        DIB_RGB_COLORS);
    }
    EndPaint(view.hwnd, &paint);
  }

  // A client point as a pixel of the panel window (or the gauge) at its own size.
  std::pair<int32_t, int32_t> ToNatural(const View& view, int32_t x, int32_t y) const {
    const auto [nw, nh] = NaturalSize(view);
    const int32_t dw = std::max(1, view.drawnWidth), dh = std::max(1, view.drawnHeight);
    // Maps the pixel's centre, so drawn at 1600 for a natural 800, pixel 1599 gives 799.75 and so
    // 799. floor keeps -1 at -1, where a cast alone would round -0.25 up to 0 and count a point
    // outside as inside.
    const auto along = [](int32_t at, int32_t drawn, int32_t natural) {
      return static_cast<int32_t>(std::floor((static_cast<double>(at) + 0.5) * natural / drawn));
    };
    int32_t px = along(x - view.drawnLeft, dw, nw), py = along(y - view.drawnTop, dh, nh);
    if (!view.gauge) {
      // Window pixels of a window drawn at window_size_ratio are panel pixels at its own size.
      if (const panels::PanelWindow* window = WindowOf(view)) {
        px = static_cast<int32_t>(std::floor((px + 0.5) * window->Width() / nw));
        py = static_cast<int32_t>(std::floor((py + 0.5) * window->Height() / nh));
      }
    }
    return {px, py};
  }

  struct Target {
    const panels::PlacedGauge* placed;
    Gauge* gauge;
    GaugePoint point;
  };

  // The black bands give points outside the picture, so a gauge's own window checks the bounds
  // here; for a panel window the layout decides which placed gauge is hit.
  std::optional<Target> TargetAt(const View& view, int32_t x, int32_t y) {
    const auto [px, py] = ToNatural(view, x, y);
    if (view.gauge) {
      const GaugeSize size = view.gauge->Size();
      if (px < 0 || py < 0 || px >= size.width || py >= size.height) return std::nullopt;
      return Target{nullptr, view.gauge, {px, py}};
    }
    const panels::PanelWindow* window = WindowOf(view);
    if (!window) return std::nullopt;
    const auto hit = layout_->HitAt(panel_, *window, px, py);
    if (!hit) return std::nullopt;
    return Target{hit->placed, hit->gauge, hit->point};
  }

  void Press(View& view, int32_t x, int32_t y) {
    const std::optional<Target> target = TargetAt(view, x, y);
    if (!target) return;
    panel_.Click(*target->gauge, target->point);
    // The click comes first; a drag begins if the area under the point also takes LeftDrag.
    if (MouseArea* area = target->gauge->HitArea(target->point, LeftDrag)) {
      // Capture keeps the mouse messages coming when the pointer leaves the window. It is taken
      // before held_ is set, because the WM_CAPTURECHANGED it may send to another view clears
      // held_.
      SetCapture(view.hwnd);
      held_ = Held{&view, target->placed, target->gauge, area};
      panel_.DragTo(*target->gauge, *area, target->point);
    }
    Redraw();
  }

  void Drag(View& view, int32_t x, int32_t y) {
    const auto [px, py] = ToNatural(view, x, y);
    // Unlike Press, this does not look for a target again: the drag stays with the area it began
    // on, and the point may lie outside the gauge.
    const GaugePoint point =
        held_->placed ? panels::PanelLayout::ToGauge(*held_->placed, held_->gauge->Size(), px, py)
                      : GaugePoint{px, py};
    panel_.DragTo(*held_->gauge, *held_->area, point);
  }

  HCURSOR CursorOver(const View& view) {
    // WM_SETCURSOR carries no coordinates, so the pointer's position is asked for and turned into
    // client coordinates.
    POINT at{};
    GetCursorPos(&at);
    ScreenToClient(view.hwnd, &at);
    const std::optional<Target> target = TargetAt(view, at.x, at.y);
    const int32_t cursor = target ? target->gauge->CursorAt(target->point) : CursorNone;
    switch (cursor) {
      case CursorUpArrow:
        return upArrow_ ? upArrow_ : LoadCursor(nullptr, IDC_UPARROW);
      case CursorDownArrow:
        return downArrow_ ? downArrow_ : LoadCursor(nullptr, IDC_ARROW);
      case CursorHand:
        return LoadCursor(nullptr, IDC_HAND);
      default:
        return LoadCursor(nullptr, IDC_ARROW);
    }
  }

  // Every window by title, ticked when shown, as the simulator's panel menu lists them.
  void ShowMenu(HWND hwnd, int32_t x, int32_t y) {
    HMENU menu = CreatePopupMenu();
    for (size_t i = 0; i < views_.size(); ++i)
      AppendMenuW(menu, MF_STRING | (views_[i].shown ? MF_CHECKED : MF_UNCHECKED),
                  kFirstMenuItem + i, Wide(views_[i].title).c_str());
    POINT at{x, y};
    ClientToScreen(hwnd, &at);
    // The menu runs its own message loop, in which ticks and even a reload go on. The item number
    // still fits afterwards, because views_ is only ever appended to.
    const UINT chosen = static_cast<UINT>(TrackPopupMenu(
        menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd, nullptr));
    DestroyMenu(menu);
    if (chosen >= kFirstMenuItem && chosen < kFirstMenuItem + views_.size())
      Toggle(views_[chosen - kFirstMenuItem]);
  }

  void Toggle(View& view) {
    Show(view, !view.shown);
    if (std::none_of(views_.begin(), views_.end(), [](const View& v) { return v.shown; })) Quit();
  }

  void WatchFiles() {
    std::vector<std::filesystem::path> files = {panelFile_};
    for (const panels::PanelWindow& window : layout_->Windows())
      if (!window.bitmap.empty()) files.push_back(window.bitmap);
    watch_.Watch(files);
  }

  // A changed panel file or bitmap is loaded again; one that no longer loads leaves the panel as
  // it was and says why.
  void Reload() {
    if (watch_.Changed().empty()) return;
    try {
      // Loaded into a new object first: if this throws, the current layout has not been touched.
      auto reloaded = panels::PanelLayout::Load(panelFile_, panel_);
      // The drag goes before the views and the layout change: it points to a View, which push_back
      // below may move, and to a gauge placed by the old layout.
      held_.reset();
      ReleaseCapture();
      reloaded->Place(panel_);
      retired_.push_back(std::move(layout_));
      layout_ = std::move(reloaded);
      for (const panels::PanelWindow& window : layout_->Windows()) {
        auto found = std::find_if(views_.begin(), views_.end(),
                                  [&](const View& v) { return v.number == window.config.number; });
        if (found == views_.end()) {
          views_.push_back(
              MakeView(window.config.number, window.config.title, window.config.visible, nullptr));
        } else {
          found->title = window.config.title;
          // Drops the cached backdrop, since its bitmap may have changed while the drawn size did
          // not.
          found->backdrop = {};
          if (found->hwnd) SetWindowTextW(found->hwnd, Wide(found->title).c_str());
        }
      }
      // Opens windows for views that are marked shown but have none yet, such as those just added;
      // the ones already open keep their place.
      OpenWindows();
      std::cerr << "panelhost.exe view: reloaded " << panelFile_.string() << "\n";
    } catch (const Error& error) {
      std::cerr << "panelhost.exe view: " << error.what() << "\n";
    }
    // Done after a failed load too. After a good one the list may name other bitmaps, as it is
    // taken from the layout now in use.
    WatchFiles();
    Redraw();
  }

  void Answer(const std::string& line) { std::cout << line << std::endl; }

  void TakeControlLines() {
    if (!control_) return;
    while (std::optional<std::string> line = control_->Next())
      if (std::string answer = Command(*line); !answer.empty()) Answer(answer);
    if (control_->Closed()) Quit();
  }

  // Returns the answer to one command line; an empty one prints nothing. Words after the verb are
  // ignored.
  std::string Command(const std::string& line) {
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    if (verb == "quit") {
      Quit();
      return "ok";
    }
    if (verb == "sync") {
      // Answered later, by Tick, when the panel's pass count has gone beyond this one.
      syncAfter_ = panel_.Passes();
      return "";
    }
    if (verb == "state") {
      nlohmann::ordered_json state = PanelState(panel_);
      if (layout_) state["windows"] = layout_->Json(panel_);
      nlohmann::ordered_json shown = nlohmann::ordered_json::array();
      for (const View& view : views_)
        shown.push_back({{"number", view.number}, {"title", view.title}, {"shown", view.shown}});
      state["views"] = shown;
      return JsonText(state);
    }
    if (verb == "windows") {
      std::string answer;
      for (const View& view : views_) {
        // A view without a window reports 0,0 and 0x0. A client area starts at 0,0, so its right
        // and bottom are its width and height.
        RECT client{};
        POINT origin{};
        if (view.hwnd) {
          GetClientRect(view.hwnd, &client);
          ClientToScreen(view.hwnd, &origin);
        }
        answer += "window " + std::to_string(view.number) + " \"" + view.title + "\" " +
                  (view.shown ? "shown" : "hidden") + " at " + std::to_string(origin.x) + "," +
                  std::to_string(origin.y) + " size " + std::to_string(client.right) + "x" +
                  std::to_string(client.bottom) + "\n";
      }
      return answer + "ok";
    }
    return "error: unknown command \"" + Excerpt(line) + "\" (windows, state, sync, quit)";
  }

  // Declared first, because Options() reads it while panel_ is being constructed.
  ViewRun run_;
  std::vector<View> views_;  // before the panel: the message presenter reads it
  Panel panel_;
  std::filesystem::path panelFile_;
  std::unique_ptr<panels::PanelLayout> layout_;
  std::vector<std::unique_ptr<panels::PanelLayout>> retired_;
  panels::DrawOptions draw_;
  panels::FileWatch watch_;
  std::optional<Held> held_;
  std::optional<uint64_t> syncAfter_;
  ControlLines* control_ = nullptr;
  HCURSOR upArrow_ = nullptr, downArrow_ = nullptr;
  bool quit_ = false;
  std::chrono::steady_clock::time_point start_, nextWatch_;
  // Passes accounted for since start_, including those skipped, so it can differ from the panel's
  // own count.
  uint64_t passes_ = 0;
};

LRESULT CALLBACK WindowProcedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  // CreateWindowExW was given the Viewer as its last argument, and it is stored here for later
  // messages. Any message that comes before this one finds no Viewer and goes to the default
  // procedure.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lparam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* viewer = reinterpret_cast<Viewer*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  return viewer ? viewer->Handle(hwnd, message, wparam, lparam)
                : DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace

// The options are bound to the fields of run by reference, so run must outlive the parsing.
void DescribeViewOptions(CLI::App& view, ViewRun& run) {
  view.add_option("PANEL", run.subjects,
                  "a panel file (panel.cfg): its windows with visible=1; or gauge names or module "
                  "paths, a window each")
      ->required();
  view.add_option("--position", run.position, "the first window's top-left corner, X,Y");
  view.add_flag("--fullscreen", run.fullscreen, "the first window fills the screen");
  view.add_flag("--nearest", run.nearest, "scale placed gauges by nearest pixel, not bilinear");
  view.add_option("--rate", run.passesPerSecond, "passes per second")
      ->check(CLI::Range(1.0, 1000.0))
      ->capture_default_str();
  view.add_flag("--control", run.control,
                "read commands on standard input: windows, state (the JSON state), sync, quit");
}

int View(const ViewRun& run) {
  // A manual-reset event, so it stays set for a console handler that begins to wait late. It is
  // made before the handler is registered, which may be called from then on.
  viewDone = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = WindowProcedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  windowClass.lpszClassName = kClassName;
  RegisterClassExW(&windowClass);
  int code = 2;
  try {
    Viewer viewer(run);
    code = viewer.Loop();
  } catch (const Error& error) {
    std::cerr << "panelhost.exe view: " << error.what() << "\n";
    code = 2;
  }
  std::cout << std::flush;
  // The Viewer went out of scope at the end of the try block, so its windows and panel are gone
  // before a waiting console handler is let go.
  SetEvent(viewDone);
  return code;
}

}  // namespace panel::windows
