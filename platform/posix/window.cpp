// SPDX-License-Identifier: MIT
// The active window and message boxes: both belong to the host, which sets them here.
#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/posix/host_hooks.h"
#include "platform/win32.h"

namespace panel::platform {
namespace {

std::atomic<void*> activeWindow{nullptr};

struct PresenterSlot {
  std::mutex mutex;
  MessagePresenter presenter;
};

PresenterSlot& Presenter() {
  static PresenterSlot slot;
  return slot;
}

std::string OneLine(const std::string& text) {
  std::string line;
  for (char c : text) {
    if (c == '\n') {
      line += "\\n";
    } else if (c == '\r') {
      line += "\\r";
    } else {
      line += c;
    }
  }
  return line;
}

int PresentOnStderr(const MessageBoxRequest& request) {
  std::fprintf(stderr, "%s: %s\n", OneLine(request.caption).c_str(), OneLine(request.text).c_str());
  return IDOK;
}

}  // namespace

void SetMessagePresenter(MessagePresenter presenter) {
  PresenterSlot& slot = Presenter();
  std::lock_guard lock(slot.mutex);
  slot.presenter = std::move(presenter);
}

void SetActiveWindow(void* window) { activeWindow = window; }

}  // namespace panel::platform

HWND GetActiveWindow() { return static_cast<HWND>(panel::platform::activeWindow.load()); }

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  using namespace panel::platform;
  // A null caption is shown as "Error" by the system; a null text as nothing.
  MessageBoxRequest request{owner, text ? text : "", caption ? caption : "Error", style};
  MessagePresenter presenter;
  {
    PresenterSlot& slot = Presenter();
    std::lock_guard lock(slot.mutex);
    presenter = slot.presenter;
  }
  // Called outside the lock: a presenter may take its time, as a modal box does.
  return presenter ? presenter(request) : PresentOnStderr(request);
}
