// SPDX-License-Identifier: MIT
// Protocol files: ours and the recordings' read as FlightGear reads them, and every file that
// FlightGear would turn into garbage, or that we could not read back, refused with its line.
#include "host/feed/protocol.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "feed_support.h"
#include "host/core/error.h"
#include "host/feed/mapping.h"

namespace panel::feed {
namespace {

using test::kFixtureProtocol;
using test::kOurProtocol;

// The parameter is a bare file name, which the test joins to the folder that kOurProtocol lies in.
class OurProtocol : public testing::TestWithParam<const char*> {};

// Both files are held to one list of variables and one order of throttles, so a node added to or
// dropped from just one of them fails here.
TEST_P(OurProtocol, CarriesEverythingBothGaugesReadAndTakesTheFourThrottles) {
  const GenericProtocol protocol = LoadProtocol(kOurProtocol.parent_path() / GetParam());
  EXPECT_EQ(protocol.output.varSeparator, ",");
  EXPECT_EQ(protocol.output.lineSeparator, "\n");
  for (const Chunk& chunk : protocol.output.chunks) {
    EXPECT_TRUE(PropertyOf(chunk.node)) << chunk.node << " is not a property the feed maps";
    // Every chunk names its format: FlightGear's default %d prints a float as garbage.
    EXPECT_NE(chunk.format.text, "") << chunk.name;
  }
  const FeedMapping mapping(protocol.output);
  // The comparison is of whole lists, order included, and the numbers ascend. A newly mapped node
  // therefore needs its variable inserted here at its sorted place, not appended.
  const std::vector<uint32_t> expected = {2,   40,  41,  45,  46,  61,  65,  69,  70,  73,  74,
                                          77,  78,  79,  80,  81,  103, 105, 106, 107, 108, 109,
                                          112, 113, 115, 116, 120, 128, 163, 198, 233, 354};
  EXPECT_EQ(mapping.FedVariables(), expected);
  EXPECT_TRUE(mapping.Carries(Property::ElapsedSec));

  ASSERT_TRUE(protocol.input.present);
  // Fatal on a mismatch, because the loop below indexes the chunks 0 to 3 without a check of its
  // own.
  ASSERT_EQ(protocol.input.chunks.size(), 4u);
  // An input record is read by position, so chunk 0 has to be engine 0's throttle and so on.
  // Swapped chunks would move the wrong engine's lever.
  for (size_t engine = 0; engine < 4; ++engine)
    EXPECT_EQ(EngineOf(*PropertyOf(protocol.input.chunks[engine].node)), engine);
}

// The c172p's file differs only in lever 1, the aircraft's own current-engine throttle.
INSTANTIATE_TEST_SUITE_P(Protocol, OurProtocol,
                         testing::Values("panelhost.xml", "panelhost-c172p.xml"));

TEST(Protocol, TheRecordingsOwnFileFeedsWhatItsFifteenChunksCarry) {
  const GenericProtocol protocol = LoadProtocol(kFixtureProtocol);
  // Fatal, since chunks 0 and 9 are indexed below.
  ASSERT_EQ(protocol.output.chunks.size(), 15u);
  EXPECT_EQ(protocol.output.chunks[0].name, "pitch_deg");
  EXPECT_EQ(protocol.output.chunks[0].format.text, "%.3f");
  EXPECT_EQ(protocol.output.chunks[9].format.text, "%.0f");
  EXPECT_FALSE(protocol.input.present);
  const FeedMapping mapping(protocol.output);
  // No validity flags and no autopilot locks: 46 and the hold words stay the panel's own.
  const std::vector<uint32_t> expected = {2,  40, 41, 61, 65,  73,  74,  77,
                                          78, 79, 80, 81, 107, 109, 128, 354};
  EXPECT_EQ(mapping.FedVariables(), expected);
}

TEST(Protocol, SeparatorsEscapesAndLiteralTextAroundAConversion) {
  // In this raw string the line separator is the four characters backslash, r, backslash, n, and
  // the parser has to turn them into CR LF itself. The word "tab" likewise has to become one tab
  // character.
  const GenericProtocol protocol = ParseProtocol(R"(<?xml version="1.0"?>
<PropertyList><generic><output>
  <var_separator>tab</var_separator>
  <line_separator>\r\n</line_separator>
  <chunk><name>a</name><type>float</type><format>pitch=%+08.2f%%</format>
    <node>/orientation/pitch-deg</node><factor>2</factor><offset>1</offset></chunk>
  <chunk><name>b</name><node>/instrumentation/nav[0]/in-range</node></chunk>
</output></generic></PropertyList>)",
                                                 "inline.xml");
  EXPECT_EQ(protocol.output.varSeparator, "\t");
  EXPECT_EQ(protocol.output.lineSeparator, "\r\n");
  const Chunk& a = protocol.output.chunks[0];
  // The format "pitch=%+08.2f%%" splits into the text "pitch=", the conversion %+08.2f with its
  // flags, width and precision, and a suffix in which the doubled percent sign has become a single
  // one.
  EXPECT_EQ(a.format.prefix, "pitch=");
  EXPECT_EQ(a.format.suffix, "%");
  EXPECT_EQ(a.factor, 2.0);
  EXPECT_EQ(a.offset, 1.0);
  // This chunk gives only a name and a node, so its type and format both come from the defaults.
  const Chunk& b = protocol.output.chunks[1];
  EXPECT_EQ(b.type, ChunkType::Int);  // FlightGear's defaults: int, %d
  EXPECT_EQ(b.format.text, "%d");
}

// One refused file: the body is wrapped and parsed, and the error has to contain both the message
// and the line. The field `what` appears only in the failure text when the parser accepts the
// body.
struct BadProtocol {
  const char* what;
  const char* body;  // inside <generic>
  // Matched as a substring, so the rest of the error's wording may change without breaking the
  // case.
  const char* message;
  int line;
};

class RefusedProtocol : public testing::TestWithParam<BadProtocol> {};

TEST_P(RefusedProtocol, NamesTheFileTheLineAndWhatIsWrong) {
  const BadProtocol& bad = GetParam();
  // The two lines put before the body are what the expected line numbers count from; another line
  // here would shift every case.
  const std::string xml =
      std::string("<PropertyList>\n<generic>\n") + bad.body + "\n</generic>\n</PropertyList>\n";
  try {
    ParseProtocol(xml, "bad.xml");
    // FAIL returns from the test without throwing, so the handler below sees only what the parser
    // threw.
    FAIL() << "accepted " << bad.what;
  } catch (const Error& error) {
    const std::string message = error.what();
    EXPECT_NE(message.find("bad.xml:" + std::to_string(bad.line) + ": "), std::string::npos)
        << message;
    EXPECT_NE(message.find(bad.message), std::string::npos) << message;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Protocol, RefusedProtocol,
    testing::Values(
        BadProtocol{"a float printed with the default %d",
                    "<output><var_separator>,</var_separator>\n"
                    "<chunk><name>pitch</name><type>float</type>"
                    "<node>/orientation/pitch-deg</node></chunk></output>",
                    "FlightGear would send garbage", 4},
        BadProtocol{"a float printed with %d",
                    "<output>\n<chunk><name>pitch</name>"
                    "<type>float</type>\n<format>%d</format><node>/a</node></chunk></output>",
                    "\"%d\" does not print a float", 5},
        BadProtocol{"an int printed with %f",
                    "<output>\n<chunk><type>int</type><format>%f</format><node>/a</node>"
                    "</chunk></output>",
                    "does not print an int", 4},
        BadProtocol{"two conversions",
                    "<output>\n<chunk><type>float</type><format>%f %f</format><node>/a</node>"
                    "</chunk></output>",
                    "more than one conversion", 4},
        BadProtocol{"no conversion",
                    "<output>\n<chunk><type>float</type><format>none</format><node>/a</node>"
                    "</chunk></output>",
                    "has no conversion", 4},
        BadProtocol{"a conversion cut short",
                    "<output>\n<chunk><type>float</type>"
                    "<format>%.3</format><node>/a</node></chunk></output>",
                    "ends inside a conversion", 4},
        BadProtocol{"a width taken from the arguments",
                    "<output>\n<chunk><type>float</type>"
                    "<format>%*f</format><node>/a</node></chunk></output>",
                    "does not print a float", 4},
        BadProtocol{"a string printed as a number",
                    "<output>\n<chunk><type>string</type>"
                    "<format>%d</format><node>/a</node></chunk></output>",
                    "does not print a string", 4},
        BadProtocol{"an unknown type",
                    "<output>\n<chunk><type>fixed</type><node>/a</node>"
                    "</chunk></output>",
                    "chunk type \"fixed\"", 4},
        BadProtocol{"a chunk without a node",
                    "<output>\n<chunk><name>lost</name><type>int</type></chunk></output>",
                    "chunk \"lost\" names no <node>", 4},
        BadProtocol{"a zero factor",
                    "<output>\n<chunk><node>/a</node><factor>0</factor></chunk></output>",
                    "factor 0", 4},
        BadProtocol{"a factor that is no number",
                    "<output>\n<chunk><node>/a</node><factor>two</factor></chunk></output>",
                    "factor \"two\" is not a number", 4},
        BadProtocol{"binary mode", "<output>\n<binary_mode>true</binary_mode></output>",
                    "binary mode is not supported", 4},
        BadProtocol{"two chunks without a separator",
                    "<output>\n<chunk><node>/a</node></chunk><chunk><node>/b</node></chunk>"
                    "</output>",
                    "cannot be told apart", 3},
        BadProtocol{"no section", "<nothing/>", "neither an <output> nor an <input>", 2},
        BadProtocol{"broken XML", "<output>\n<chunk>\n</output>", "mismatched tag", 5}));

TEST(Protocol, NotAProtocolFileOrNoFileAtAll) {
  // Well-formed XML is not enough: without a <generic> element the parser throws instead of
  // returning an empty protocol.
  EXPECT_THROW(ParseProtocol("<PropertyList><other/></PropertyList>", "x.xml"), Error);
  try {
    LoadProtocol("/nonexistent/panelhost.xml");
    FAIL();
  } catch (const Error& error) {
    // The whole message is compared. It has the path but no line number, as no text was ever read.
    EXPECT_STREQ(error.what(), "/nonexistent/panelhost.xml: cannot open the protocol file");
  }
}

}  // namespace
}  // namespace panel::feed
