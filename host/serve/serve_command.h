// SPDX-License-Identifier: MIT
// panelhost serve: every panel window as a web page, live, operable by mouse, touch and pen.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "host/feed/feed.h"

namespace CLI {
class App;
}

namespace panel::serve {

// The panel served: its session is the one every front end drives.
struct ServedPanelRun {
  std::vector<std::string> modules;  // gauge names or paths; or one panel file (.cfg)
  std::filesystem::path script;      // played at the panel's pace
  double passesPerSecond = 18.0;
  bool nearest = false;
  feed::FeedSettings feed;
};

struct ServeOptions {
  ServedPanelRun panel;
  std::string listen = "127.0.0.1:8057";  // ADDR:PORT; port 0 takes a free one
  std::filesystem::path tokenFile;        // empty: a new random token at every start
};

// Declares serve's arguments and options on `serve`, filling `options`.
void DescribeServeOptions(CLI::App& serve, ServeOptions& options);

// Serves until SIGINT or SIGTERM. The first line on standard output is the index page's URL with
// the token. Returns 2 when the panel, the token file or the address is bad (stderr says why).
int Serve(const ServeOptions& options);

}  // namespace panel::serve
