// Helpers of the filter and settings tests under Wine: COM set-up, a small
// owning pointer, running a real Windows command, the converter filter made
// directly (no module or registration needed), and keeping a test's settings
// saves out of the real settings key.
#pragma once

#include <windows.h>
#include <objbase.h>
#include <strmif.h>

#include <gtest/gtest.h>

#include <string>

#include "dshow/com_ptr.h"
#include "filter/converter_filter.h"
#include "settings/registry_settings.h"

namespace quarv::test {

// Owns one reference.
using dshow::ComPtr;

// Runs a command line (e.g. "reg add ...") and waits; its exit code, or -1
// when it cannot be started.
int run_command(const std::string& command_line);

// The converter filter made through its creation function, held through one
// IBaseFilter reference; filter() reaches the C++ object.
class FilterHandle {
  public:
    FilterHandle();
    IBaseFilter* base() const { return base_.get(); }
    ConverterFilter* filter() const { return filter_; }
    IConversionSettings* settings() const { return filter_; }
    void release() {
        base_.reset();
        filter_ = nullptr;
    }

  private:
    ComPtr<IBaseFilter> base_;
    ConverterFilter* filter_ = nullptr;
};

// The four settings a filter holds, read through IConversionSettings; a
// getter that fails is a test failure (and leaves 0xFFFFFFFF in its field).
ConverterSettings settings_of(IConversionSettings* settings);

// COM for the test's thread, and every filter's settings saved under a key of
// the test's own (HKCU\Software\quarv-tests\<pid>) instead of the real
// settings key, so that tests running side by side cannot disturb each other
// or the registry tests.
class FilterTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

  private:
    HKEY private_root_ = nullptr;
    SettingsRegistry saved_registry_;
};

}  // namespace quarv::test
