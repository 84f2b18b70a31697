// SPDX-License-Identifier: MIT
// The web server over civetweb: pages and assets built in, the token on every request, a
// WebSocket per watched window. The panel runs on the main thread alone; civetweb's threads hand
// it their work (input, state) through one queue, and each client has a sender thread of its own
// that writes the newest picture, so that a slow client never holds the panel or another client.
// The panel, its windows, clock, feed, script and pointers are the session every front end drives.
#include "host/serve/serve_command.h"

#include <arpa/inet.h>
#include <civetweb.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/random.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "host/core/error.h"
#include "host/core/library_on_demand.h"
#include "host/core/state_json.h"
#include "host/core/stop_signal.h"
#include "host/core/zlib_library.h"
#include "host/demo/model_command.h"
#include "host/feed/feed_cli.h"
#include "host/serve/assets.h"
#include "host/serve/client_message.h"
#include "host/serve/frame_guard.h"
#include "host/serve/picture_coder.h"
#include "host/viewer/panel_follower.h"
#include "host/viewer/session.h"
#include "platform/posix/host_hooks.h"

namespace panel::serve {

namespace {

using Clock = std::chrono::steady_clock;
using viewer::Session;
// A pointer the server keeps apart from every other: a client's own pointer id within it.
using PointerKey = Session::PointerKey;

// civetweb is opened when the server starts: no other command maps it.
// clang-format off
#define PANEL_CIVETWEB_CALLS(X) \
  X(mg_get_cookie) \
  X(mg_get_header) \
  X(mg_get_request_info) \
  X(mg_get_server_ports) \
  X(mg_get_user_connection_data) \
  X(mg_get_var) \
  X(mg_printf) \
  X(mg_set_request_handler) \
  X(mg_set_user_connection_data) \
  X(mg_set_websocket_handler) \
  X(mg_start) \
  X(mg_stop) \
  X(mg_websocket_write) \
  X(mg_write)
// clang-format on

struct CivetwebCalls {
  PANEL_CIVETWEB_CALLS(PANEL_CALL_POINTER)
};

LibraryOnDemand civetwebLibrary("libcivetweb.so.1", "the panel cannot be served");

PANEL_CALLS_LOADER(CivetwebCalls, Civetweb, civetwebLibrary, PANEL_CIVETWEB_CALLS)

struct ServedWindow {
  int number = 0;
  std::string ident;  // may be empty
  std::string title;
  int32_t width = 0;  // in pixels: the picture's own size
  int32_t height = 0;
};

bool NamesPanelFile(const std::vector<std::string>& arguments) {
  return arguments.size() == 1 &&
         (arguments[0].ends_with(".cfg") || arguments[0].ends_with(".CFG"));
}

// Loads the panel (throws Error "FILE:LINE: what" for a bad panel file, module or script).
std::unique_ptr<Session> OpenSession(const ServedPanelRun& run) {
  std::unique_ptr<Session> session =
      NamesPanelFile(run.modules)
          ? Session::ForPanelFile(run.modules[0], run.passesPerSecond, {})
          : std::make_unique<Session>(run.modules, run.passesPerSecond, Session::MessageShower{});
  // A session of gauges draws each at its own size, pixel for pixel, whatever --nearest says.
  if (!session->PanelFile().empty())
    session->Draw().sampling = run.nearest ? panels::Sampling::Nearest : panels::Sampling::Bilinear;
  if (!run.feed.source.empty())
    session->AttachFeed(std::make_unique<feed::Feed>(run.feed),
                        [](const std::string& line) { std::cerr << line << "\n"; });
  // The session notes first why the shared block did not open; serve says it where it is seen.
  if (!session->Current().Block() && !session->Log().empty())
    std::cerr << "panelhost serve: " << session->Log().front().text << "\n";
  if (!run.script.empty()) session->PlayScript(run.script, demo::ModelScriptExtensions());
  return session;
}

// A panel file's windows; gauges named alone are one window, "Panel".
std::vector<ServedWindow> WindowsOf(const Session& session) {
  std::vector<ServedWindow> windows;
  for (const panels::PanelWindow& window : session.Layout()->Windows())
    windows.push_back({window.config.number, window.config.ident, window.config.title,
                       window.Width(), window.Height()});
  if (session.PanelFile().empty())
    for (ServedWindow& window : windows) {
      window.ident.clear();
      window.title = "Panel";
    }
  return windows;
}

// Seconds of the serving clock.
double Seconds(Clock::time_point time) {
  return std::chrono::duration<double>(time.time_since_epoch()).count();
}
Clock::time_point TimeOf(double seconds) {
  return Clock::time_point(
      std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
}

constexpr const char* kCookie = "panelhost_token";
constexpr size_t kMostClients = 64;
constexpr size_t kMostQueuedJobs = 4096;
constexpr size_t kMostQueuedTexts = 32;
// How long a request may take to come in, and a frame to go out to a client that reads nothing.
constexpr const char* kRequestTimeoutMs = "10000";
// Input a client may send: a steady 240 messages a second, 480 at once.
constexpr double kInputPerSecond = 240;
constexpr double kInputBurst = 480;

std::string RandomToken() {
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw Error("cannot make a token: no random numbers");
    }
    got += static_cast<size_t>(n);
  }
  static const char* hex = "0123456789abcdef";
  std::string token;
  for (unsigned char byte : bytes) {
    token.push_back(hex[byte >> 4]);
    token.push_back(hex[byte & 15]);
  }
  return token;
}

std::string ReadTokenFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw Error(file.string() + ": cannot read the token file");
  std::string token;
  std::getline(in, token);
  while (!token.empty() && (token.back() == '\r' || token.back() == ' ')) token.pop_back();
  if (token.size() < 22 || token.size() > 256)
    throw Error(file.string() +
                ":1: a token must have 22 to 256 characters (128 bits or more), not " +
                std::to_string(token.size()));
  for (char c : token)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.' &&
        c != '~')
      throw Error(file.string() + ":1: a token holds only letters, digits and - _ . ~");
  return token;
}

// Equal strings, in a time that does not depend on where they differ.
bool SameToken(std::string_view given, std::string_view token) {
  unsigned char differ = given.size() == token.size() ? 0 : 1;
  for (size_t i = 0; i < token.size(); ++i)
    differ |= static_cast<unsigned char>(token[i] ^ (i < given.size() ? given[i] : 0));
  return differ == 0;
}

std::string Escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '&':
        out += "&amp;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

// The address and port of --listen.
std::pair<std::string, int> SplitListen(const std::string& listen) {
  const size_t colon = listen.rfind(':');
  if (colon == std::string::npos || colon == 0)
    throw Error("--listen must be ADDR:PORT (127.0.0.1:8057, 0.0.0.0:8057), not \"" + listen +
                "\"");
  const std::string address = listen.substr(0, colon);
  int port = -1;
  try {
    size_t used = 0;
    port = std::stoi(listen.substr(colon + 1), &used);
    if (used != listen.size() - colon - 1) port = -1;
  } catch (const std::exception&) {
  }
  in_addr parsed{};
  if (port < 0 || port > 65535 || ::inet_pton(AF_INET, address.c_str(), &parsed) != 1)
    throw Error("--listen must be an IPv4 ADDR:PORT (127.0.0.1:8057, 0.0.0.0:8057), not \"" +
                listen + "\"");
  return {address, port};
}

// An address of this machine that a tablet on the LAN can reach, for a server on 0.0.0.0.
std::string LanAddress() {
  ifaddrs* all = nullptr;
  std::string found = "127.0.0.1";
  if (::getifaddrs(&all) != 0) return found;
  for (ifaddrs* at = all; at; at = at->ifa_next) {
    if (!at->ifa_addr || at->ifa_addr->sa_family != AF_INET) continue;
    const auto* address = reinterpret_cast<const sockaddr_in*>(at->ifa_addr);
    if ((ntohl(address->sin_addr.s_addr) >> 24) == 127) continue;
    char text[INET_ADDRSTRLEN] = {};
    if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) {
      found = text;
      break;
    }
  }
  ::freeifaddrs(all);
  return found;
}

class Server;

struct Client {
  mg_connection* connection = nullptr;
  uint64_t id = 0;
  int window = 0;    // its number now (the panel's thread's once ready)
  std::string name;  // as the client named it: the window's ident, else its number
  std::string address;

  std::mutex mutex;
  std::condition_variable wake;
  std::shared_ptr<const std::string> picture;  // the next picture to send, newest only
  std::deque<std::string> texts;
  std::shared_ptr<const std::string> wave;
  bool needsWhole = true;    // the next picture must be the whole window
  bool acknowledge = false;  // a message came that no frame has acknowledged yet
  bool closing = false;
  std::thread sender;

  // Touched by its connection's thread only.
  double allowance = kInputBurst;
  Clock::time_point lastInput = Clock::now();
  Clock::time_point lastRefusalLog{};

  // Touched by the panel's thread only.
  int32_t cursor = -2;
  std::set<uint32_t> pointers;
  std::string banner;
  std::string gone;  // why its window is not shown (it went away with a reload); empty while it is
  bool greeted = false;

  void Queue(std::string text) {
    std::lock_guard lock(mutex);
    if (texts.size() >= kMostQueuedTexts) texts.pop_front();
    texts.push_back(std::move(text));
    wake.notify_one();
  }
};

class Server {
 public:
  Server(const ServeOptions& options, Session& session)
      : session_(session), windows_(WindowsOf(session)) {
    if (!session.PanelFile().empty())
      follower_ =
          std::make_unique<viewer::PanelFollower>(session, options.panel.script, "panelhost serve");
    token_ = options.tokenFile.empty() ? RandomToken() : ReadTokenFile(options.tokenFile);
    const auto [address, port] = SplitListen(options.listen);
    const std::string ports = address + ":" + std::to_string(port);
    const char* settings[] = {"listening_ports", ports.c_str(), "num_threads", "96",
                              "request_timeout_ms", kRequestTimeoutMs, "websocket_timeout_ms",
                              "86400000", "enable_keep_alive", "no",
                              // A picture's frame header and body leave at once, not after the
                              // client's delayed acknowledgement.
                              "tcp_nodelay", "1", nullptr};
    mg_callbacks callbacks{};
    callbacks.log_message = [](const mg_connection*, const char* message) {
      std::cerr << "panelhost serve: " << message << "\n";
      return 1;
    };
    Zlib();  // the windows' pictures are deflated for their clients
    context_ = Civetweb().mg_start(&callbacks, this, settings);
    if (!context_) throw Error("cannot listen on " + ports + " (in use, or not this machine's)");
    Civetweb().mg_set_request_handler(context_, "/", &Server::OnRequest, this);
    Civetweb().mg_set_websocket_handler(context_, "/ws/", &Server::OnConnect, &Server::OnReady,
                                        &Server::OnData, &Server::OnClose, this);
    mg_server_port bound[4]{};
    const int count = Civetweb().mg_get_server_ports(context_, 4, bound);
    port_ = count > 0 ? bound[0].port : port;
    host_ = address == "0.0.0.0" ? LanAddress() : address;
  }

  ~Server() {
    {
      std::lock_guard lock(jobsMutex_);
      stopped_ = true;  // the panel's thread takes no more work: closing clients need not wait
    }
    if (context_) Civetweb().mg_stop(context_);
  }

  std::string Url() const {
    return "http://" + host_ + ":" + std::to_string(port_) + "/?token=" + token_;
  }

  // Passes at the panel's rate until a stop signal (a press brings the next one forward); the
  // queued work in between.
  void Run() {
    session_.Advance(Seconds(Clock::now()));  // the clock starts here
    // The boxes of the load came before any page could show them; they are in the state.
    messagesShown_ = session_.Current().Messages().size();
    Publish();
    while (!StopSignal()) {
      const double now = Seconds(Clock::now());
      bool passed = pressed_ && session_.PassSooner(now);
      pressed_ = false;
      passed = session_.Advance(now) > 0 || passed;
      if (follower_ && FollowPanelFile()) passed = true;
      if (passed) Publish();
      std::deque<std::function<void()>> jobs;
      {
        std::unique_lock lock(jobsMutex_);
        // Woken at the next pass, and often enough to look at the panel file in time.
        const double next = std::min(session_.NextPassDue(), Seconds(Clock::now()) + 0.2);
        jobsChanged_.wait_until(lock, TimeOf(next), [&] { return !jobs_.empty(); });
        jobs.swap(jobs_);
      }
      for (auto& job : jobs) job();
    }
    // Work queued after the last pass is never run: dropping it releases a closing client that
    // waits for it at once, instead of after its time-out with the client lost.
    std::deque<std::function<void()>> unrun;
    {
      std::lock_guard lock(jobsMutex_);
      stopped_ = true;
      unrun.swap(jobs_);
    }
  }

  // Work for the panel's thread; false when too much is queued already (unless `always`) or the
  // server stops.
  bool Post(std::function<void()> job, bool always = false) {
    std::lock_guard lock(jobsMutex_);
    if (stopped_ || (!always && jobs_.size() >= kMostQueuedJobs)) return false;
    jobs_.push_back(std::move(job));
    jobsChanged_.notify_one();
    return true;
  }

  // A window of the panel as it is now, by ident or number; any thread.
  std::optional<ServedWindow> WindowNamed(std::string_view name) const {
    std::lock_guard lock(windowsMutex_);
    for (const ServedWindow& window : windows_) {
      if (!window.ident.empty() && window.ident == name) return window;
      int number = -1;
      const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
      if (error == std::errc() && end == name.data() + name.size() && number == window.number)
        return window;
    }
    return std::nullopt;
  }

  // On the panel's thread: the panel file followed on disk. A reload taken up reads the window
  // list again: the watchers of a window that is still there get its whole new picture (its size
  // may have changed), those of one that went away are told so, and every page hears that the
  // list changed. Returns whether the picture may have changed.
  bool FollowPanelFile() {
    const viewer::PanelFollower::Taken taken = follower_->Follow(
        [&](const panels::PanelLayout& reloaded) {
          // A file cut short while it is saved reads as a panel without windows: the served
          // windows stay until the file has one again.
          if (reloaded.Windows().empty())
            throw Error(session_.PanelFile().string() +
                        ": nothing to serve (the panel file has no window); the served panel is "
                        "kept");
        },
        Clock::now(),
        // Before the reload is said: a page opened on that word finds the new windows.
        [&] {
          std::lock_guard lock(windowsMutex_);
          windows_ = WindowsOf(session_);
        });
    if (!taken.panel) return taken.script;
    // Idents and titles are the panel file's bytes: JsonText keeps what is not UTF-8 printable.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const ServedWindow& window : windows_) list.push_back(NameOf(window));
    const std::string windowsText = JsonText({{"windows", list}});
    // A client follows its window by the name it asked for (the ident, else the number): the
    // numbers of the others may have moved.
    std::map<int, std::set<Client*>> watchers;
    std::set<Client*> all;
    for (auto& clients : watchers_)
      for (Client* client : clients.second) all.insert(client);
    all.merge(away_);
    away_.clear();
    for (Client* client : all) {
      client->Queue(windowsText);
      const std::optional<ServedWindow> window = WindowNamed(client->name);
      const std::string gone =
          window ? "" : "window " + client->name + " is no longer on the panel";
      if (client->gone != gone) {
        client->gone = gone;
        client->Queue(JsonText({{"gone", gone}}));
      }
      if (!window) {
        away_.insert(client);
        continue;
      }
      client->window = window->number;
      watchers[window->number].insert(client);
      std::lock_guard lock(client->mutex);
      client->needsWhole = true;
    }
    watchers_ = std::move(watchers);
    return true;
  }

  static std::string NameOf(const ServedWindow& window) {
    return window.ident.empty() ? std::to_string(window.number) : window.ident;
  }

  // 0: the request carries the token; else the HTTP status that refuses it (401 none, 403 wrong).
  int Refusal(const mg_connection* connection, bool* fromQuery = nullptr) const {
    const mg_request_info* request = Civetweb().mg_get_request_info(connection);
    char given[300] = {};
    bool found = false;
    if (request->query_string) {
      const int length = Civetweb().mg_get_var(
          request->query_string, std::strlen(request->query_string), "token", given, sizeof given);
      if (length >= 0) {
        found = true;
        if (fromQuery) *fromQuery = true;
      }
    }
    if (!found) {
      if (const char* cookie = Civetweb().mg_get_header(connection, "Cookie"))
        found = Civetweb().mg_get_cookie(cookie, kCookie, given, sizeof given) >= 0;
    }
    if (!found) return 401;
    return SameToken(given, token_) ? 0 : 403;
  }

  static void Send(mg_connection* connection, int status, std::string_view type,
                   std::string_view body, const std::string& extraHeaders = "") {
    const char* text = status == 200   ? "OK"
                       : status == 401 ? "Unauthorized"
                       : status == 403 ? "Forbidden"
                       : status == 404 ? "Not Found"
                       : status == 405 ? "Method Not Allowed"
                                       : "Service Unavailable";
    Civetweb().mg_printf(connection,
                         "HTTP/1.1 %d %s\r\nContent-Type: %.*s\r\nContent-Length: %zu\r\n"
                         "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\n"
                         "Referrer-Policy: no-referrer\r\nX-Frame-Options: DENY\r\n"
                         "Content-Security-Policy: default-src 'self'; img-src 'self' data: blob:; "
                         "connect-src 'self'; style-src 'self'; frame-ancestors 'none'\r\n"
                         "%sConnection: close\r\n\r\n",
                         status, text, static_cast<int>(type.size()), type.data(), body.size(),
                         extraHeaders.c_str());
    Civetweb().mg_write(connection, body.data(), body.size());
  }

  static int OnRequest(mg_connection* connection, void* data) {
    return static_cast<Server*>(data)->Request(connection);
  }

  int Request(mg_connection* connection) {
    const mg_request_info* request = Civetweb().mg_get_request_info(connection);
    const std::string_view method = request->request_method ? request->request_method : "";
    const std::string_view path = request->local_uri ? request->local_uri : "";
    if (method != "GET" && method != "HEAD") {
      Send(connection, 405, "text/plain", "only GET\n");
      return 405;
    }
    if (path.starts_with("/assets/")) {
      // Assets are the same for everyone and hold no panel data.
      const Asset* asset = FindAsset(path.substr(8));
      if (!asset) {
        Send(connection, 404, "text/plain", "not found\n");
        return 404;
      }
      Send(connection, 200, asset->type, asset->bytes);
      return 200;
    }
    bool fromQuery = false;
    if (const int refused = Refusal(connection, &fromQuery)) {
      Send(connection, refused, "text/plain",
           refused == 401 ? "panelhost serve: this page needs the token of the printed URL\n"
                          : "panelhost serve: wrong token\n");
      return refused;
    }
    const std::string cookie = fromQuery ? std::string("Set-Cookie: ") + kCookie + "=" + token_ +
                                               "; Path=/; HttpOnly; SameSite=Strict\r\n"
                                         : "";
    if (path == "/" || path == "/index.html") {
      Send(connection, 200, "text/html; charset=utf-8", IndexPage(), cookie);
      return 200;
    }
    if (path.starts_with("/window/")) {
      const std::optional<ServedWindow> window = WindowNamed(path.substr(8));
      if (!window) {
        Send(connection, 404, "text/plain", "no such window\n");
        return 404;
      }
      Send(connection, 200, "text/html; charset=utf-8", WindowPage(*window), cookie);
      return 200;
    }
    if (path == "/state") {
      auto promise = std::make_shared<std::promise<std::string>>();
      std::future<std::string> state = promise->get_future();
      if (!Post([this, promise] { promise->set_value(JsonText(session_.State(), 2) + "\n"); }) ||
          state.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        Send(connection, 503, "text/plain", "busy\n");
        return 503;
      }
      Send(connection, 200, "application/json", state.get(), cookie);
      return 200;
    }
    Send(connection, 404, "text/plain", "not found\n");
    return 404;
  }

  std::string IndexPage() const {
    std::string items;
    std::lock_guard lock(windowsMutex_);
    for (const ServedWindow& window : windows_) {
      const std::string name = window.ident.empty() ? std::to_string(window.number) : window.ident;
      items += "<li><a href=\"/window/" + Escaped(name) + "\"><canvas data-window=\"" +
               Escaped(name) + "\" width=\"" + std::to_string(window.width) + "\" height=\"" +
               std::to_string(window.height) + "\"></canvas><span>" + Escaped(window.title) +
               "</span></a></li>\n";
    }
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>Panel windows</title><link rel=\"stylesheet\" href=\"/assets/panel.css\">\n"
           "<script type=\"module\" src=\"/assets/index.js\"></script></head>\n"
           "<body class=\"index\"><h1>Panel windows</h1><ul>\n" +
           items + "</ul></body></html>\n";
  }

  std::string WindowPage(const ServedWindow& window) const {
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1, "
           "user-scalable=no\">\n<title>" +
           Escaped(window.title) +
           "</title><link rel=\"stylesheet\" href=\"/assets/panel.css\">\n"
           "<script type=\"module\" src=\"/assets/window.js\"></script></head>\n"
           "<body class=\"window\"><canvas id=\"panel\" data-window=\"" +
           Escaped(NameOf(window)) + "\" width=\"" + std::to_string(window.width) + "\" height=\"" +
           std::to_string(window.height) +
           "\"></canvas>\n<div id=\"banner\" hidden></div>\n"
           "<div id=\"lost\" hidden>connection lost</div>\n"
           "<div id=\"gone\" hidden></div>\n"
           "<div id=\"message\" role=\"alertdialog\" hidden><strong></strong><p></p>"
           "<button type=\"button\">OK</button></div>\n"
           "<button id=\"sound\" type=\"button\" title=\"sound on or off\">sound off</button>\n"
           "</body></html>\n";
  }

  // The WebSocket upgrade: the token, the page's own origin, a known window, room for a client.
  static int OnConnect(const mg_connection* connection, void* data) {
    auto* server = static_cast<Server*>(data);
    const mg_request_info* request = Civetweb().mg_get_request_info(connection);
    const std::string_view path = request->local_uri ? request->local_uri : "";
    const std::optional<ServedWindow> window =
        path.starts_with("/ws/") ? server->WindowNamed(path.substr(4)) : std::nullopt;
    std::string refused;
    if (server->Refusal(connection) != 0) refused = "no or a wrong token";
    const char* origin = Civetweb().mg_get_header(connection, "Origin");
    const char* host = Civetweb().mg_get_header(connection, "Host");
    if (refused.empty() && origin &&
        (!host || std::string_view(origin) != "http://" + std::string(host)))
      refused = "a page of another origin";
    if (refused.empty() && !window) refused = "no such window";
    if (refused.empty() && server->clients_.load() >= kMostClients) refused = "too many clients";
    if (!refused.empty()) {
      std::cerr << "panelhost serve: refused a WebSocket from " << request->remote_addr << ": "
                << refused << "\n";
      return 1;
    }
    ++server->clients_;
    auto* client = new Client;
    client->window = window->number;
    client->name = NameOf(*window);
    client->address = request->remote_addr;
    client->id = ++server->nextClient_;
    Civetweb().mg_set_user_connection_data(connection, client);
    return 0;
  }

  static void OnReady(mg_connection* connection, void* data) {
    auto* server = static_cast<Server*>(data);
    auto* raw = static_cast<Client*>(Civetweb().mg_get_user_connection_data(connection));
    std::shared_ptr<Client> client(raw, [](Client*) {});  // freed by OnClose
    client->connection = connection;
    const mg_request_info* request = Civetweb().mg_get_request_info(connection);
    server->guard_.Watch(
        client->id, request->remote_addr, request->remote_port, server->port_,
        [id = client->id, address = client->address] {
          // One write: civetweb's threads say their own lines meanwhile.
          std::cerr << "panelhost serve: closed client " + std::to_string(id) + " (" + address +
                           "): it sent a frame longer than any message (more "
                           "than " +
                           std::to_string(FrameGuard::kMostUnseen / 1024) + " KiB of it)\n";
        });
    client->sender = std::thread([server, client] { SendLoop(*server, *client); });
    server->Post(
        [server, client] {
          // Its window went away, or moved, with a reload since the upgrade.
          const std::optional<ServedWindow> window = server->WindowNamed(client->name);
          if (window) {
            client->window = window->number;
            server->watchers_[client->window].insert(client.get());
          } else {
            client->gone = "window " + client->name + " is no longer on the panel";
            client->Queue(JsonText({{"gone", client->gone}}));
            server->away_.insert(client.get());
          }
          std::lock_guard lock(client->mutex);
          client->wave = server->wave_;
        },
        true);
  }

  // civetweb gives up a write to a client that has read nothing for the request timeout, with
  // the frame sent in part: nothing after it could be read, so the connection is ended there
  // (the page reconnects by itself).
  static bool Send(Server& server, Client& client, int opcode, const char* data, size_t size) {
    const int written = Civetweb().mg_websocket_write(client.connection, opcode, data, size);
    if (written >= 0 && (size == 0 || static_cast<size_t>(written) == size)) return true;
    if (server.guard_.Cut(client.id))
      std::cerr << "panelhost serve: closed client " + std::to_string(client.id) + " (" +
                       client.address + "): a frame could not be sent to it whole (it read " +
                       "nothing for " + std::to_string(std::atoi(kRequestTimeoutMs) / 1000) +
                       " s, or its connection failed)\n";
    return false;
  }

  static void SendLoop(Server& server, Client& client) {
    for (;;) {
      std::deque<std::string> texts;
      std::shared_ptr<const std::string> picture, wave;
      bool acknowledge = false;
      {
        std::unique_lock lock(client.mutex);
        client.wake.wait(lock, [&] {
          return client.closing || client.picture || !client.texts.empty() || client.wave ||
                 client.acknowledge;
        });
        if (client.closing) return;
        texts.swap(client.texts);
        picture = std::move(client.picture);
        wave = std::move(client.wave);
        acknowledge = client.acknowledge;
        client.acknowledge = false;
      }
      if (acknowledge && !Send(server, client, MG_WEBSOCKET_OPCODE_PONG, "", 0)) return;
      // The sound before the text that plays it.
      if (wave && !Send(server, client, MG_WEBSOCKET_OPCODE_BINARY, wave->data(), wave->size()))
        return;
      for (const std::string& text : texts)
        if (!Send(server, client, MG_WEBSOCKET_OPCODE_TEXT, text.data(), text.size())) return;
      if (picture &&
          !Send(server, client, MG_WEBSOCKET_OPCODE_BINARY, picture->data(), picture->size()))
        return;
    }
  }

  static int OnData(mg_connection* connection, int bits, char* bytes, size_t length, void* data) {
    auto* server = static_cast<Server*>(data);
    auto* client = static_cast<Client*>(Civetweb().mg_get_user_connection_data(connection));
    server->guard_.Seen(client->id, length);
    const int opcode = bits & 0x0F;
    if (opcode == MG_WEBSOCKET_OPCODE_CONNECTION_CLOSE) return 0;
    if (opcode == MG_WEBSOCKET_OPCODE_PING || opcode == MG_WEBSOCKET_OPCODE_PONG) return 1;
    if (opcode != MG_WEBSOCKET_OPCODE_TEXT || !(bits & 0x80)) {
      std::cerr << "panelhost serve: closed client " << client->id << " (" << client->address
                << "): it sent a binary or fragmented message\n";
      return 0;
    }
    const DecodedMessage decoded = DecodeClientMessage(std::string_view(bytes, length));
    if (!decoded.message) {
      std::cerr << "panelhost serve: closed client " << client->id << " (" << client->address
                << "): it sent " << decoded.problem << "\n";
      return 0;
    }
    const auto now = Clock::now();
    client->allowance =
        std::min(kInputBurst, client->allowance +
                                  std::chrono::duration<double>(now - client->lastInput).count() *
                                      kInputPerSecond);
    client->lastInput = now;
    const ClientMessage message = *decoded.message;
    // A release always goes through: no pointer stays held because its client was too fast.
    if (message.kind != ClientMessage::Kind::Up) {
      if (client->allowance < 1) {
        if (now - client->lastRefusalLog > std::chrono::seconds(1)) {
          std::cerr << "panelhost serve: client " << client->id << " (" << client->address
                    << ") sends too fast: its input is dropped\n";
          client->lastRefusalLog = now;
        }
        return 1;
      }
      client->allowance -= 1;
    }
    server->Post([server, client, message] { server->Input(*client, message); });
    // An empty unsolicited pong acknowledges the message at once: a browser that holds its next
    // small message until the last is acknowledged (Nagle) would otherwise wait for the delayed
    // acknowledgement, 40 ms, before it sends a press that follows a hover. The sender writes it,
    // as every frame of the connection.
    {
      std::lock_guard lock(client->mutex);
      client->acknowledge = true;
      client->wake.notify_one();
    }
    return 1;
  }

  static void OnClose(const mg_connection* connection, void* data) {
    auto* server = static_cast<Server*>(data);
    auto* client = static_cast<Client*>(Civetweb().mg_get_user_connection_data(connection));
    if (!client) return;
    server->guard_.Forget(client->id);
    {
      std::lock_guard lock(client->mutex);
      client->closing = true;
      client->wake.notify_one();
    }
    if (client->sender.joinable()) client->sender.join();
    // The panel's thread lets go of it; its held pointers are released.
    auto gone = std::make_shared<std::promise<void>>();
    std::future<void> done = gone->get_future();
    // The job holds the only promise: dropped unrun, it leaves the future ready at once.
    const bool posted = server->Post(
        [server, client, gone = std::move(gone)] {
          server->watchers_[client->window].erase(client);
          server->away_.erase(client);
          for (uint32_t pointer : client->pointers)
            server->session_.PointerUp(Key(*client, pointer));
          gone->set_value();
        },
        true);
    // Its memory goes once the panel has let go of it, or when the server stops (the panel's
    // thread is done with every client then).
    if (!posted || done.wait_for(std::chrono::seconds(30)) == std::future_status::ready)
      delete client;
    --server->clients_;
  }

  static PointerKey Key(const Client& client, uint32_t pointer) {
    return (client.id << 32) | pointer;
  }

  // On the panel's thread.
  void Input(Client& client, const ClientMessage& message) {
    // Gone already, or its window went away with a reload: nothing of it is left to touch.
    if (!watchers_[client.window].contains(&client)) return;
    switch (message.kind) {
      case ClientMessage::Kind::Down:
        if (session_.PointerDown(Key(client, message.pointer), client.window, message.x,
                                 message.y)) {
          client.pointers.insert(message.pointer);
          pressed_ = true;
        }
        break;
      case ClientMessage::Kind::Move:
        if (client.pointers.contains(message.pointer))
          session_.PointerMove(Key(client, message.pointer), message.x, message.y);
        break;
      case ClientMessage::Kind::Up:
        if (client.pointers.erase(message.pointer))
          session_.PointerUp(Key(client, message.pointer));
        break;
      case ClientMessage::Kind::Hover: {
        const int32_t cursor = session_.CursorAt(client.window, message.x, message.y);
        if (cursor != client.cursor) {
          client.cursor = cursor;
          client.Queue(nlohmann::json{{"cursor", cursor}}.dump());
        }
        break;
      }
    }
  }

  // On the panel's thread, after each pass: every watched window's change, encoded once.
  void Publish() {
    const feed::Feed* feed = session_.LiveFeed();
    const std::string banner = feed ? viewer::FeedBannerText(feed->Status()) : "";
    // A sound started over (rewound while it played) is heard again as well.
    const SoundCounts counts = session_.Current().Sound();
    const uint64_t sounds = counts.plays + counts.rewinds;
    const bool played = sounds > soundsPlayed_;
    soundsPlayed_ = sounds;
    bool newSound = false;
    if (played) {
      // Each sound goes to a client once, before the first play of it.
      const std::vector<uint8_t> wave = platform::LastPlayedSound();
      if (!wave.empty() && (!wave_ || wave_->compare(1, std::string::npos,
                                                     reinterpret_cast<const char*>(wave.data()),
                                                     wave.size()) != 0)) {
        std::string message(1, static_cast<char>(kSoundMessage));
        message.append(wave.begin(), wave.end());
        wave_ = std::make_shared<const std::string>(std::move(message));
        newSound = true;
      }
    }
    // A module's message box is never held here: no page answers for the panel, and a held box
    // would stop it for every client. Each goes to stderr and the state's "messages", and every
    // open page shows it until its OK is pressed there.
    std::vector<std::string> boxes;
    const std::vector<ShownMessage>& messages = session_.Current().Messages();
    for (; messagesShown_ < messages.size(); ++messagesShown_)
      boxes.push_back(JsonText({{"message",
                                 {{"caption", messages[messagesShown_].caption},
                                  {"text", messages[messagesShown_].text}}}}));
    if (!boxes.empty()) {
      for (auto& clients : watchers_)
        for (Client* client : clients.second)
          for (const std::string& box : boxes) client->Queue(box);
      for (Client* client : away_)
        for (const std::string& box : boxes) client->Queue(box);
    }
    for (auto& [number, clients] : watchers_) {
      if (clients.empty()) continue;
      const auto window = std::ranges::find(windows_, number, &ServedWindow::number);
      if (window == windows_.end()) continue;  // gone with a reload; its watchers were told
      const Session::WindowPicture shown = session_.Picture(number, window->width, window->height);
      const std::span<const render::PixelRect> damage = shown.damage;
      const Framebuffer& picture = shown.picture;
      std::shared_ptr<const std::string> change, whole;
      if (!damage.empty())
        change = std::make_shared<const std::string>(EncodePicture(picture, damage));
      for (Client* client : clients) {
        if (client->banner != banner || !client->greeted) {
          client->banner = banner;
          client->greeted = true;
          client->Queue(nlohmann::json{{"banner", banner}}.dump());
        }
        std::lock_guard lock(client->mutex);
        if (newSound) client->wave = wave_;
        if (played) {
          if (client->texts.size() >= kMostQueuedTexts) client->texts.pop_front();
          client->texts.push_back(nlohmann::json{{"sound", sounds}}.dump());
        }
        if (client->needsWhole || client->picture) {
          // New, or behind: it skips to the newest whole picture.
          if (!whole) {
            const render::PixelRect all{0, 0, picture.width, picture.height};
            whole = std::make_shared<const std::string>(EncodePicture(picture, {&all, 1}));
          }
          client->picture = whole;
          client->needsWhole = false;
        } else if (change) {
          client->picture = change;
        }
        client->wake.notify_one();
      }
    }
  }

  Session& session_;
  std::unique_ptr<viewer::PanelFollower> follower_;  // a panel file's
  // Written on the panel's thread alone, read by civetweb's under the mutex.
  mutable std::mutex windowsMutex_;
  std::vector<ServedWindow> windows_;
  std::string token_;
  std::string host_;
  int port_ = 0;
  std::shared_ptr<const std::string> wave_;  // the newest sound's message; the panel's thread's
  FrameGuard guard_;  // outlives the context: every connection is forgotten as it closes
  mg_context* context_ = nullptr;
  std::atomic<size_t> clients_{0};
  std::atomic<uint64_t> nextClient_{0};
  std::mutex jobsMutex_;
  std::condition_variable jobsChanged_;
  std::deque<std::function<void()>> jobs_;
  bool stopped_ = false;
  std::map<int, std::set<Client*>> watchers_;  // by window number; the panel's thread's alone
  std::set<Client*> away_;  // clients of a window a reload took away; the panel's thread's
  uint64_t soundsPlayed_ = 0;
  size_t messagesShown_ = 0;  // the panel's message boxes the pages have been sent
  bool pressed_ = false;      // a pointer pressed since the last pass
};

}  // namespace

void DescribeServeOptions(CLI::App& serve, ServeOptions& options) {
  serve.description(
      "serve the panel's windows as web pages: a page per window (/window/N) on any browser or "
      "tablet, operated by mouse, touch or pen, and the state as JSON (/state); the first line "
      "printed is the URL with its token. A panel file is followed: when it, its bitmaps or the "
      "script change, the running panel takes them up and the pages follow. Stops on Ctrl-C");
  serve
      .add_option("PANEL", options.panel.modules,
                  "one panel file (PANEL.cfg), whose windows are served; or gauge modules by "
                  "name or path, side by side in one window (without a script: both gauges)")
      ->capture_default_str();
  serve.add_option("--script", options.panel.script, "a panel script to play at the panel's pace");
  serve.add_option("--rate", options.panel.passesPerSecond, "panel passes per second")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  serve.add_flag("--nearest", options.panel.nearest,
                 "scale a panel file's gauges into their boxes by nearest pixel, not bilinear");
  serve
      .add_option("--listen", options.listen,
                  "ADDR:PORT to listen on: 127.0.0.1 only this machine, 0.0.0.0 every network "
                  "(tablets on the LAN); port 0 takes a free one")
      ->capture_default_str();
  serve.add_option("--token-file", options.tokenFile,
                   "take the token from the first line of this file (a kiosk tablet keeps its URL) "
                   "instead of a new random one at every start");
  feed::AddFeedOptions(serve, options.panel.feed);
}

int Serve(const ServeOptions& options) {
  ServeOptions chosen = options;
  if (chosen.panel.modules.empty() && chosen.panel.script.empty())
    chosen.panel.modules = {"Vexo_EADI", "QM_tharsis.throttles"};
  try {
    std::unique_ptr<Session> session = OpenSession(chosen.panel);
    Server server(chosen, *session);
    std::cout << server.Url() << std::endl;
    if (SplitListen(chosen.listen).first != "127.0.0.1")
      std::cerr << "panelhost serve: listening on " << chosen.listen
                << ": anyone who has the address and the token can operate the panel\n";
    server.Run();
  } catch (const Error& error) {
    std::cerr << "panelhost serve: " << error.what() << "\n";
    return 2;
  }
  return 0;
}

}  // namespace panel::serve
