// SPDX-License-Identifier: MIT
// Options of the feed and the recorder.
#include "host/feed/feed_cli.h"

#include <cmath>
#include <csignal>
#include <ostream>

#include "host/core/error.h"

namespace panel::feed {

// Binds command-line options to the fields of two settings structs and runs the recorder that
// copies arriving datagrams into a file. CLI11 writes through the references taken here while it
// parses, so each settings object must outlive the parse, and its fields hold the user's choices
// only afterwards. The recorder then reads its settings in one loop that ends on a time limit, a
// record limit or a signal. The signal handler and that loop share one flag, which also shapes the
// exit code.
void AddFeedOptions(CLI::App& command, FeedSettings& settings) {
  // The option is kept because the others name it in needs(): giving one of them without --feed is
  // a parse error.
  CLI::Option* feed =
      command.add_option("--feed", settings.source,
                         "live data: udp://127.0.0.1:PORT, where FlightGear's generic output "
                         "(--generic=socket,out,18,127.0.0.1,PORT,udp,panelhost) sends; "
                         "udp://GROUP:PORT, an IPv4 multicast group (224.0.0.0/4) that every "
                         "display host of a cockpit joins, several on one machine too, fed by one "
                         "--generic line sending to GROUP,PORT; or file:RECORDING to replay what "
                         "panelhost record kept");
  command
      .add_option("--feed-interface", settings.interface,
                  "ADDR: join the multicast group of --feed on the interface with this local "
                  "address (default: the one the routing table gives for the group)")
      ->type_name("ADDR")
      ->needs(feed);
  command
      .add_option("--protocol", settings.protocol,
                  "the generic protocol file the stream follows (default: our panelhost.xml)")
      ->check(CLI::ExistingFile)
      ->needs(feed);
  // The transformer turns the word into its enum value and refuses other words. default_str only
  // changes the help text; without the option, the value already in settings.replayClock stands.
  command
      .add_option("--replay-clock", settings.replayClock,
                  "replay a recording at its recorded pace (real) or one recorded second per "
                  "second of panel time, as fast as the passes run (panel)")
      ->transform(
          CLI::CheckedTransformer(std::map<std::string, ReplayClock>{{"real", ReplayClock::Real},
                                                                     {"panel", ReplayClock::Panel}},
                                  CLI::ignore_case)
              .description(""))
      ->type_name("real|panel")
      ->default_str("real")
      ->needs(feed);
  command
      .add_option("--feed-input", settings.input,
                  "send the quadrant's throttles to FlightGear's generic input at "
                  "udp://127.0.0.1:PORT (--generic=socket,in,18,127.0.0.1,PORT,udp,panelhost)")
      ->needs(feed);
}

void AddRecordOptions(CLI::App& command, RecordSettings& settings) {
  command
      .add_option("--feed", settings.source,
                  "where FlightGear's generic output sends: udp://127.0.0.1:PORT, or a "
                  "multicast group udp://GROUP:PORT (224.0.0.0/4), joined")
      ->required();
  // No needs() here, since --feed is required anyway.
  command
      .add_option("--feed-interface", settings.interface,
                  "ADDR: join the group on the interface with this local address (default: "
                  "the one the routing table gives)")
      ->type_name("ADDR");
  command.add_option("FILE", settings.file, "the recording to write, one record a line")
      ->required();
  command.add_option("--seconds", settings.seconds, "stop after this many seconds")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            // NaN passes every comparison's negation, so it would record for ever.
            double seconds = 0;
            // The cast comes first because it fills the number the other two tests read. "inf" and
            // "-1" are refused; "0" passes and means no time limit.
            if (!CLI::detail::lexical_cast(text, seconds) || !std::isfinite(seconds) || seconds < 0)
              return "--seconds \"" + text + "\" is not a number of seconds, 0 or more";
            return {};
          },
          "SECONDS"));
  command.add_option("--records", settings.records, "stop after this many records")
      ->check(CLI::Validator(
          [](std::string& text) -> std::string {
            // Digits only, so "-1", "+5" and "1e3" are refused before the conversion to an
            // unsigned count.
            if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
              return "--records \"" + text + "\" is not a count of records, 0 or more";
            return {};
          },
          "COUNT"));
  command.add_flag("--force", settings.replace, "replace FILE if it exists");
}

namespace {

volatile std::sig_atomic_t stopRequested = 0;
// Keeps the signal's number, not just a mark, because Record adds it to 128: SIGINT (2) exits with
// 130, SIGTERM (15) with 143.
void RequestStop(int signal) { stopRequested = signal; }

}  // namespace

int Record(const RecordSettings& settings, std::ostream& report, std::ostream& errors) {
  try {
    // Socket and file are opened before the handlers are installed, so a failure here leaves no
    // handler to restore.
    UdpReceiver receiver(ParseFeedAddress(settings.source, settings.interface));
    RecordingWriter writer(settings.file, settings.replace);
    // Cleared before installing the handlers: a stop left from an earlier call would end this one
    // at once, and clearing later could lose a new signal.
    stopRequested = 0;
    struct sigaction action {};
    action.sa_handler = RequestStop;
    struct sigaction oldInterrupt {
    }, oldTerminate{};
    sigaction(SIGINT, &action, &oldInterrupt);
    sigaction(SIGTERM, &action, &oldTerminate);
    report << "recording " << receiver.Address().Describe() << " to " << settings.file.string()
           << "; stop with Ctrl-C\n"
           << std::flush;
    const double start = WallSeconds();
    uint64_t written = 0;
    std::vector<Datagram> arrived;
    try {
      while (!stopRequested) {
        const double elapsed = WallSeconds() - start;
        if (settings.seconds > 0 && elapsed >= settings.seconds) break;
        if (settings.records > 0 && written >= settings.records) break;
        // The wait is at most 0.2 s, so a signal that lands just before it is still noticed soon.
        // Near the time limit it shrinks to what is left: with a limit of 10 s and 9.95 s elapsed
        // it is 0.05 s. The break above keeps it positive.
        const double wait = settings.seconds > 0 ? std::min(0.2, settings.seconds - elapsed) : 0.2;
        if (!receiver.Wait(wait)) continue;
        arrived.clear();
        // With a limit of 100 and 97 written, 3 is passed. The check above guarantees written is
        // below the limit, so the unsigned subtraction cannot wrap.
        receiver.Drain(
            arrived, settings.records > 0 ? static_cast<size_t>(settings.records - written) : 4096);
        for (const Datagram& datagram : arrived)
          written += writer.Write(datagram.time, datagram.text);
      }
    } catch (...) {
      // The caller's handlers go back on this path too, before the exception leaves; an Error then
      // reaches the outer catch.
      sigaction(SIGINT, &oldInterrupt, nullptr);
      sigaction(SIGTERM, &oldTerminate, nullptr);
      throw;
    }
    sigaction(SIGINT, &oldInterrupt, nullptr);
    sigaction(SIGTERM, &oldTerminate, nullptr);
    report << "recorded " << written << " records to " << settings.file.string() << "\n";
    // Every record is flushed as it comes; the exit code still tells a stop by signal apart.
    return stopRequested ? 128 + stopRequested : 0;
  } catch (const Error& error) {
    errors << error.what() << "\n";
    return 2;
  }
}

}  // namespace panel::feed
