// SPDX-License-Identifier: MIT
// The attitude director on the real host core for the behaviour tables: the same Panel() and
// Block() the tables use on the test host, backed by panel scripts and the JSON state.
#pragma once

#include <memory>

#include "tests/eadi/eadi_fixture.h"
#include "tests/eadi/hosted_panel.h"

namespace eadi_test {

class HostedEadiTest : public EadiTest {
 protected:
  void SetUp() override {
    EadiTest::SetUp();
    WriteClickFile(workFolder_ / "Sound" / "Vexo_Click1.wav");
    hosted_ = std::make_unique<HostedPanel>(EADI_MODULE_PATH);
    hostedBlock_ = std::make_unique<HostedBlock>(*hosted_);
  }
  void TearDown() override {
    hostedBlock_.reset();
    hosted_.reset();
    EadiTest::TearDown();
  }

  HostedPanel& Panel() { return *hosted_; }
  HostedBlock& Block() { return *hostedBlock_; }

 private:
  std::unique_ptr<HostedPanel> hosted_;
  std::unique_ptr<HostedBlock> hostedBlock_;
};

}  // namespace eadi_test
