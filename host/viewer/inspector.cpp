// SPDX-License-Identifier: MIT
// The inspector, drawn with Dear ImGui. Every edit goes through the session, as the control
// channel's edits do.
#include "host/viewer/inspector.h"

#include <imgui.h>

#include <cctype>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/core/block_mirror_status.h"
#include "host/core/error.h"
#include "host/core/variables.h"
#include "host/viewer/variable_ranges.h"

namespace panel::viewer {

namespace {

// Builds the viewer's side window anew each time it is drawn, in ImGui's immediate mode: widgets
// start from values read out of the session, and edits to the panel go back through Session calls
// during the same draw. Inspector::Draw places the clock controls and feed status above the tabs,
// then fills the tab that is open. Between draws the inspector keeps such things as the filter
// text, the script path, the last script error and the log length already seen. Apart from that
// window, DrawFeedBanner paints warnings in the foreground and DrawHelp shows the key list.
std::string DrawnValueText(const Gauge& gauge, const TreeEntry& entry) {
  const DrawnValues& values = gauge.State(entry).values;
  char text[128];
  switch (entry.element->kind) {
    case Needle:
      std::snprintf(text, sizeof text, "angle %.2f", values.angle);
      break;
    case Slider:
      std::snprintf(text, sizeof text, "x %.2f  y %.2f", values.x, values.y);
      break;
    case Sprite:
      std::snprintf(text, sizeof text, "x %.2f  y %.2f  rotation %.2f", values.x, values.y,
                    values.rotation);
      break;
    case Icon:
      std::snprintf(text, sizeof text, "state %d", values.state);
      break;
    case Text:
      // Returned directly rather than through the buffer, which would cut a text longer than 127
      // characters with its quotes.
      return "\"" + gauge.TextOf(entry) + "\"";
    default:
      return "";
  }
  return text;
}

// The switch has no default, so a compiler that checks enum switches can point out a status added
// later. The return after it serves a value outside the listed ones.
const char* StatusText(ScriptPlayer::Status status) {
  switch (status) {
    case ScriptPlayer::Status::Idle:
      return "no script";
    case ScriptPlayer::Status::Playing:
      return "playing";
    case ScriptPlayer::Status::Finished:
      return "finished, every expectation held";
    case ScriptPlayer::Status::Failed:
      return "ended with failures (see the log)";
    case ScriptPlayer::Status::Stopped:
      return "stopped";
  }
  return "";
}

}  // namespace

Inspector::Inspector(std::string scriptPath) {
  // The path is an argument and not the format, so a percent sign in it stays literal. A path
  // longer than the buffer is cut, and the result is terminated either way.
  std::snprintf(scriptPath_.data(), scriptPath_.size(), "%s", scriptPath.c_str());
}

void Inspector::Draw(Session& session, ViewSettings& view, const InspectorActions& actions,
                     double now, float left, float width, float height) {
  // Position and size apply to the next Begin, so they must come before it. Setting them on each
  // draw makes the window follow the caller's layout.
  ImGui::SetNextWindowPos(ImVec2(left, 0));
  ImGui::SetNextWindowSize(ImVec2(width, height));
  ImGui::Begin("Inspector", nullptr,
               ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                   ImGuiWindowFlags_NoSavedSettings);
  DrawClock(session, view, actions, now);
  // BeginTabBar and BeginTabItem need their End call only when they return true, hence the Ends
  // inside the ifs. A tab item returns true only while selected, so the bodies of the other tabs
  // do not run.
  if (ImGui::BeginTabBar("views")) {
    if (ImGui::BeginTabItem("Variables")) {
      DrawVariables(session);
      ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("Elements")) {
      DrawElements(session);
      ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("Block")) {
      DrawBlock(session);
      ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("Script")) {
      DrawScript(session, actions);
      ImGui::EndTabItem();
    }
    if (ImGui::BeginTabItem("Log")) {
      DrawLog(session);
      ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
  }
  // Unlike the tab calls, End must follow Begin whatever Begin returned.
  ImGui::End();
}

void Inspector::DrawClock(Session& session, ViewSettings& view, const InspectorActions& actions,
                          double now) {
  Panel& panel = session.Current();
  // The label names what a click will do, not the present state: a paused session shows "Run".
  if (ImGui::Button(session.Paused() ? "Run" : "Pause")) session.SetPaused(!session.Paused(), now);
  ImGui::SameLine();
  if (ImGui::Button("Step")) session.Step();
  ImGui::SameLine();
  // The button comes first in the condition so that it is drawn even when no screenshot action is
  // set; a click then does nothing.
  if (ImGui::Button("Screenshot") && actions.screenshot) actions.screenshot();
  ImGui::SameLine();
  if (ImGui::Button("Reset panel")) session.Reset();
  ImGui::SameLine();
  ImGui::TextDisabled("F1: help");

  // ImGui edits this local copy. With EnterReturnsTrue a half-typed number is not passed on; it
  // takes Enter or a step button, which moves the rate by 1, or by 6 with Ctrl held.
  double rate = panel.PassesPerSecond();
  ImGui::SetNextItemWidth(120);
  if (ImGui::InputDouble("passes per second", &rate, 1, 6, "%.1f",
                         ImGuiInputTextFlags_EnterReturnsTrue)) {
    try {
      session.SetRate(rate, now);
    } catch (const Error& error) {
      session.Note(error.what());
    }
  }
  ImGui::SameLine();
  double speed = session.Speed();
  ImGui::SetNextItemWidth(90);
  // Steps of 0 leave out the plus and minus buttons, so a speed is typed and confirmed with Enter.
  if (ImGui::InputDouble("speed", &speed, 0, 0, "x%.1f", ImGuiInputTextFlags_EnterReturnsTrue)) {
    try {
      session.SetSpeed(speed, now);
    } catch (const Error& error) {
      session.Note(error.what());
    }
  }
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("panel seconds per second: 1 is real time");
  ImGui::SameLine();
  ImGui::Checkbox("smooth", &view.smooth);
  ImGui::Text("panel time %.2f s   pass %" PRIu64 "%s", panel.Time(), panel.Passes(),
              session.Paused() ? "   (paused)" : "");
  if (const feed::Feed* feed = session.LiveFeed()) DrawFeed(feed->Status());
  ImGui::Separator();
}

void Inspector::DrawFeed(const feed::FeedStatus& status) {
  // Stale data must be impossible to miss: the gauges then show the last values received.
  if (status.stale)
    ImGui::TextColored(ImVec4(1, 0.3f, 0.3f, 1), "FEED %s: %s",
                       status.state == "ended" ? "ENDED" : "STALE",
                       status.age ? "no record for over a second, values held" : "no record yet");
  else
    ImGui::TextColored(ImVec4(0.4f, 1, 0.4f, 1), "feed %s", status.state.c_str());
  ImGui::TextDisabled("%s", status.source.c_str());
  // A missing age reads as 0.00 s here. On a stale feed the red line above tells that case apart
  // with "no record yet".
  ImGui::Text("records %" PRIu64 "   refused %" PRIu64 "   age %.2f s", status.records,
              status.rejected, status.age.value_or(0.0));
  if (status.simTime) ImGui::Text("simulator time %.2f s", *status.simTime);
  if (!status.lastProblem.empty())
    ImGui::TextColored(ImVec4(1, 0.6f, 0.3f, 1), "%s", status.lastProblem.c_str());
  if (!status.input.empty())
    ImGui::Text("throttles to %s: %" PRIu64 " sent, %" PRIu64 " failed", status.input.c_str(),
                status.throttlesSent, status.sendFailures);
  if (!status.lastSendProblem.empty())
    ImGui::TextColored(ImVec4(1, 0.6f, 0.3f, 1), "%s", status.lastSendProblem.c_str());
}

namespace {

// A variable passes the filter when its id or role holds the filter's text (any case).
bool Passes(uint32_t id, const VariableInfo* info, std::string_view filter) {
  if (filter.empty()) return true;
  // The cast to unsigned char matters: std::tolower is undefined for the negative values a plain
  // char can hold.
  auto lower = [](std::string_view text) {
    std::string folded(text);
    for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return folded;
  };
  const std::string wanted = lower(filter);
  // The id is matched as decimal text anywhere in it, so the filter "12" keeps 12, 112 and 1205.
  if (std::to_string(id).find(wanted) != std::string::npos) return true;
  // A variable without table information has no role to search, so only its id can match.
  return info && lower(info->role).find(wanted) != std::string::npos;
}

}  // namespace

void Inspector::DrawVariables(Session& session) {
  VariableStore& variables = session.Current().Variables();
  ImGui::SetNextItemWidth(-1);
  ImGui::InputTextWithHint("##filter", "filter: id or role", variableFilter_.data(),
                           variableFilter_.size());
  // Built from the pointer alone, the view ends at the first terminator; taking the whole array
  // would add its unused bytes to the filter.
  const std::string_view filter(variableFilter_.data());
  // EndTable may be called only when BeginTable returned true, so a table that is not drawn leaves
  // the method here.
  if (!ImGui::BeginTable("variables", 3,
                         ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg |
                             ImGuiTableFlags_BordersInnerV | ImGuiTableFlags_Resizable))
    return;
  // No frozen columns and one frozen row: the headings stay in view while the variables scroll.
  ImGui::TableSetupScrollFreeze(0, 1);
  ImGui::TableSetupColumn("id", ImGuiTableColumnFlags_WidthFixed, 34);
  ImGui::TableSetupColumn("role, unit", ImGuiTableColumnFlags_WidthStretch, 1.0f);
  ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch, 1.2f);
  ImGui::TableHeadersRow();
  for (uint32_t id : session.VariablesRead()) {
    const VariableInfo* info = FindVariable(id);
    if (!Passes(id, info, filter)) continue;
    // The rows reuse the same widget labels, such as "##field". Scoping them by variable id keeps
    // an edit in one row from acting on another; the PopID at the end of the row must stay paired
    // with this.
    ImGui::PushID(static_cast<int>(id));
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    ImGui::Text("%u", id);
    ImGui::TableNextColumn();
    if (info) {
      // The role is printed with an explicit length because a string view need not end in a
      // terminator.
      ImGui::TextWrapped("%.*s", static_cast<int>(info->role.size()), info->role.data());
      if (!info->unit.empty())
        ImGui::TextDisabled("%.*s", static_cast<int>(info->unit.size()), info->unit.data());
    } else {
      ImGui::TextDisabled("not in the host's table");
    }
    ImGui::TableNextColumn();
    ImGui::SetNextItemWidth(-1);
    if (variables.TypeOf(id) == VariableType::Flags) {
      // Flag words are stored as numbers like other variables. A double holds each 32-bit word
      // exactly, so the conversion back in SetVariable's argument loses no bits.
      uint32_t word = FlagWordFrom(variables.Value(id));
      if (ImGui::InputScalar(
              "##word", ImGuiDataType_U32, &word, nullptr, nullptr, "0x%08X",
              ImGuiInputTextFlags_CharsHexadecimal | ImGuiInputTextFlags_EnterReturnsTrue))
        session.SetVariable(id, static_cast<double>(word));
      // Boxes cover the low 16 bits; bits 16 to 31 can be edited only through the hexadecimal
      // field above. The bit number gives each box its own ID, and the tooltip shows its mask: bit
      // 3 reads "bit 0x8".
      for (int bit = 0; bit < 16; ++bit) {
        bool set = (word >> bit) & 1u;
        char label[16];
        std::snprintf(label, sizeof label, "##bit%d", bit);
        // Bits 0 and 8 start a new line, which gives two rows of eight boxes.
        if (bit % 8 != 0) ImGui::SameLine(0, 2);
        if (ImGui::Checkbox(label, &set)) session.SetFlagBit(id, bit, set);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("bit 0x%X", 1u << bit);
      }
    } else {
      double value = variables.Value(id);
      // A variable with a known range gets a slider between its ends; one without gets a drag
      // field that has no limits.
      if (auto range = SliderRangeOf(id)) {
        if (ImGui::SliderScalar("##slider", ImGuiDataType_Double, &value, &range->lowest,
                                &range->highest, "%.2f"))
          session.SetVariable(id, value);
      } else {
        // The drag speed is one percent of the value's size per pixel, but at least 0.1 so that
        // values near zero still move. A value of 5000 changes by 50 per pixel, while 3 would give
        // 0.03 and is raised to 0.1.
        const float speed = static_cast<float>(std::max(0.1, std::fabs(value) * 0.01));
        if (ImGui::DragScalar("##drag", ImGuiDataType_Double, &value, speed, nullptr, nullptr,
                              "%.2f"))
          session.SetVariable(id, value);
      }
      // Read again, so that the field does not start from the copy taken before the slider or drag
      // edit above. The field passes no limits, so a number outside the slider's range can be
      // typed.
      double typed = variables.Value(id);
      ImGui::SetNextItemWidth(-1);
      if (ImGui::InputDouble("##field", &typed, 0, 0, "%.6g", ImGuiInputTextFlags_EnterReturnsTrue))
        session.SetVariable(id, typed);
    }
    ImGui::PopID();
  }
  ImGui::EndTable();
}

void Inspector::DrawBlock(Session& session) {
  SharedBlock* block = session.Current().Block();
  if (!block) {
    ImGui::TextWrapped("No shared block is open (see the log).");
    return;
  }
  ImGui::TextWrapped(
      "The shared instrument block as every instrument on the panel sees it. Type a word and "
      "press Enter to write it.");
  // The string joined for the last argument is a temporary that lives until the whole call has
  // returned, so its pointer holds while the text is formatted. Without a refused entry, both
  // trailing parts are empty.
  if (const std::optional<BlockMirrorStatus> mirror = CurrentBlockMirrorStatus())
    ImGui::TextWrapped("Mirrored through %s: %s; %llu published, %llu received, %llu refused%s%s",
                       mirror->broker.c_str(), mirror->state.c_str(),
                       static_cast<unsigned long long>(mirror->published),
                       static_cast<unsigned long long>(mirror->received),
                       static_cast<unsigned long long>(mirror->refused),
                       mirror->lastRefused.empty() ? "" : " (last: ",
                       mirror->lastRefused.empty() ? "" : (mirror->lastRefused + ")").c_str());
  // Words are four bytes apart, so the offsets run 0, 4, 8 and so on below the block's size. An
  // offset listed in BlockWords shows its name with the offset in brackets; the others keep a
  // plain label such as "offset 12".
  for (size_t offset = 0; offset < kSharedBlockSize; offset += 4) {
    std::string name = "offset " + std::to_string(offset);
    for (const BlockWord& word : BlockWords())
      if (word.offset == offset)
        name = std::string(word.name) + " (" + std::to_string(offset) + ")";
    uint32_t value = block->ReadWord(offset);
    ImGui::SetNextItemWidth(140);
    // Scoping by offset keeps the fields apart even if two words carried the same name.
    ImGui::PushID(static_cast<int>(offset));
    if (ImGui::InputScalar(name.c_str(), ImGuiDataType_U32, &value, nullptr, nullptr, "%u",
                           ImGuiInputTextFlags_EnterReturnsTrue))
      session.WriteBlockWord(offset, value);
    ImGui::PopID();
  }
}

void Inspector::DrawElements(Session& session) {
  for (Gauge* gauge : session.Current().Gauges()) {
    const std::string title = std::string(gauge->Name());
    // A folded gauge is skipped before PushID, so there is nothing to pop on this path.
    if (!ImGui::CollapsingHeader(title.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) continue;
    ImGui::PushID(title.c_str());
    if (ImGui::BeginTable("elements", 4,
                          ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV |
                              ImGuiTableFlags_SizingFixedFit)) {
      ImGui::TableSetupColumn("element");
      ImGui::TableSetupColumn("kind");
      ImGui::TableSetupColumn("hidden");
      ImGui::TableSetupColumn("drawn", ImGuiTableColumnFlags_WidthStretch);
      ImGui::TableHeadersRow();
      for (const TreeEntry& entry : gauge->Library().Tree().Entries()) {
        ImGui::TableNextRow();
        ImGui::TableNextColumn();
        // The empty string is padded to the entry's depth, which indents the tree by one space a
        // level: depth 2 puts two spaces before the number.
        ImGui::Text("%*s%d %s", entry.depth, "", entry.number, entry.name.c_str());
        ImGui::TableNextColumn();
        const std::string_view kind = KindName(entry.element->kind);
        ImGui::Text("%.*s", static_cast<int>(kind.size()), kind.data());
        ImGui::TableNextColumn();
        ImGui::Text("%s", gauge->State(entry).values.hidden ? "hidden" : "");
        ImGui::TableNextColumn();
        ImGui::Text("%s", DrawnValueText(*gauge, entry).c_str());
      }
      ImGui::EndTable();
    }
    ImGui::PopID();
  }
}

void Inspector::DrawScript(Session& session, const InspectorActions& actions) {
  ScriptPlayer& player = session.Player();
  ImGui::TextWrapped(
      "A panel script plays at the panel's pace: Pause, Step and the rate above act on it.");
  ImGui::SetNextItemWidth(-80);
  ImGui::InputText("##path", scriptPath_.data(), scriptPath_.size());
  ImGui::SameLine();
  if (ImGui::Button("Play")) {
    try {
      // Cleared before the attempt, so an earlier failure does not stay on screen after a script
      // that starts well.
      scriptError_.clear();
      session.PlayScript(scriptPath_.data());
    } catch (const Error& error) {
      scriptError_ = error.what();
      session.Note(scriptError_);
    }
  }
  // Tested after the Play button has been handled, so this draw already goes by the player's state
  // after that click.
  if (player.Playing()) {
    ImGui::SameLine();
    if (ImGui::Button("Stop")) {
      player.Stop();
      session.Refresh();
    }
  }
  // The demo row appears only when the caller supplied an action for it.
  if (actions.playDemo) {
    if (ImGui::Button("Play the approach flight")) actions.playDemo();
    ImGui::SameLine();
    ImGui::TextDisabled("(places the gauges anew)");
  }
  ImGui::Text("script: %s", StatusText(player.State()));
  if (!player.File().empty()) ImGui::TextDisabled("%s", player.File().string().c_str());
  ImGui::Text("passes played: %" PRIu64, player.PassesPlayed());
  if (!scriptError_.empty())
    ImGui::TextColored(ImVec4(1, 0.4f, 0.4f, 1), "%s", scriptError_.c_str());
}

void Inspector::DrawLog(Session& session) {
  ImGui::BeginChild("log");
  for (const LogLine& line : session.Log()) ImGui::Text("%8.2f  %s", line.time, line.text.c_str());
  // Scrolls only when the number of lines has changed, which leaves a reader free to scroll back
  // while nothing new arrives. It must follow the loop: SetScrollHereY aims at the current drawing
  // position, which is then below the last line, and 1.0 puts that at the bottom.
  if (session.Log().size() != logSeen_) {
    logSeen_ = session.Log().size();
    ImGui::SetScrollHereY(1.0f);
  }
  ImGui::EndChild();
}

namespace {

// The foreground list is drawn over the ImGui windows, so they cannot cover a banner. The box
// leaves 6 pixels beside the text and 4 above and below: a text 200 wide sits from 10 to 210 in a
// box from 4 to 216.
void DrawBanner(const std::string& text, float top) {
  ImDrawList* draw = ImGui::GetForegroundDrawList();
  const ImVec2 size = ImGui::CalcTextSize(text.c_str());
  draw->AddRectFilled(ImVec2(4, top), ImVec2(16 + size.x, top + 8 + size.y),
                      IM_COL32(170, 20, 20, 230));
  draw->AddText(ImVec2(10, top + 4), IM_COL32(255, 255, 255, 255), text.c_str());
}

// The shared block's mirror through a broker, when it does not reach the broker.
std::string BlockMirrorBanner() {
  const std::optional<BlockMirrorStatus> mirror = CurrentBlockMirrorStatus();
  // An empty result means no banner: either there is no mirror at all or it is online.
  if (!mirror || mirror->state == "online") return "";
  return "SHARED BLOCK OFFLINE: " + mirror->broker + " not reached" +
         (mirror->problem.empty() ? "" : " (" + mirror->problem + ")") +
         "; the switches work here, reconnecting";
}

}  // namespace

// Handles the block mirror's warning as well as the feed's. The feed banner takes the top at 4 and
// moves the next one to 32; without it, the block banner moves up to 4.
void DrawFeedBanner(const Session& session) {
  float top = 4;
  if (const feed::Feed* feed = session.LiveFeed()) {
    if (const std::string text = FeedBannerText(feed->Status()); !text.empty()) {
      DrawBanner(text, top);
      top += 28;
    }
  }
  if (const std::string block = BlockMirrorBanner(); !block.empty()) DrawBanner(block, top);
}

void DrawHelp(bool& shown) {
  if (!shown) return;
  // Placed only when the window appears, so it can be moved afterwards.
  ImGui::SetNextWindowPos(ImVec2(20, 20), ImGuiCond_Appearing);
  // Passing the flag gives the window a close button that clears it, and the caller sees the
  // change through the reference.
  ImGui::Begin("Help", &shown,
               ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
  // These lines are fixed text, not derived from the key handling, so a change to a key or mouse
  // action has to be repeated here.
  ImGui::Text("Keys (when no text field has the keyboard)");
  ImGui::BulletText("space   pause or run the panel (and a playing script)");
  ImGui::BulletText(".       one pass while paused");
  ImGui::BulletText("s       screenshot of the panel, as PNG");
  ImGui::BulletText("i, Tab  show or hide the inspector");
  ImGui::BulletText("F1, h   this help");
  ImGui::BulletText("F10, m  the window menu (also a right click on the panel)");
  ImGui::BulletText("q, Esc  quit");
  ImGui::Separator();
  ImGui::Text("Mouse on the gauges");
  ImGui::BulletText("left click: the switch or area under the pointer, as in the simulator");
  ImGui::BulletText("left drag: a throttle lever follows the pointer's height");
  ImGui::BulletText("the cursor shows what an area does (arrow up, arrow down, hand)");
  ImGui::BulletText("while paused, each mouse action is followed by one pass");
  ImGui::Separator();
  ImGui::Text("Inspector");
  ImGui::BulletText("variables: drag a slider, or type a value and press Enter");
  ImGui::BulletText("flag words: one check box per bit, or type the word in hex");
  ImGui::BulletText("the filter above the variables narrows them by id or role");
  ImGui::BulletText("speed: panel seconds per second (1 is real time), for long flights");
  ImGui::BulletText("Script: play a panel script, or the approach flight, at the panel's pace");
  ImGui::BulletText("Block: the shared instrument block's words, as every instrument sees them");
  ImGui::End();
}

}  // namespace panel::viewer
