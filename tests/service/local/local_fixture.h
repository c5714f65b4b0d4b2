// A temporary directory with its own config.toml, and the error lines logged
// while a test runs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/config/config.h"
#include "framework/log/log.h"

namespace vantry::service::testing_support {

// Each test gets a fresh directory under the gtest temporary directory, named from its suite and
// test, with its own config and log capture.
class LocalFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = std::filesystem::path(::testing::TempDir()) /
            (std::string("local_") + info->test_suite_name() + "_" + info->name());
    // Removing first clears anything left by an earlier run of the same test.
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    log::Logger::Instance().SetStdout(false);
    // The sink lambda captures this, so TearDown must unset it before the fixture goes away; only
    // [ERRO] lines are kept.
    log::Logger::Instance().SetSink([this](std::string_view line) {
      if (line.find("[ERRO]") != std::string_view::npos) errors_.emplace_back(line);
    });
  }
  void TearDown() override {
    log::Logger::Instance().SetSink(nullptr);
    config::Store::Instance().SetSearchDirs({});
    std::filesystem::remove_all(root_);
  }

  void Configure(const std::string& setting_lines) {
    // The file is truncated on each call, so a later call replaces all earlier settings; it must
    // be written before Reload reads it.
    std::ofstream(root_ / "config.toml", std::ios::trunc) << "[setting]\n" << setting_lines;
    config::Store::Instance().SetSearchDirs({root_.string()});
    config::Store::Instance().Reload();
  }

  std::filesystem::path root_;
  std::vector<std::string> errors_;
};

}  // namespace vantry::service::testing_support
