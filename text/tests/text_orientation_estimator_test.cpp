#include "text/txtdet/text_orientation_estimator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "arch/file_loader.h"

namespace qz::txtdet {
namespace {

qz::arch::FilePath DataPath(const std::string& name) {
  return qz::arch::FilePath(
      std::make_shared<const qz::arch::RootedFileLoader>(std::string(QZ_MODULE_DIR) + "/tests/data"), name, {}, false,
      true);
}

template <typename Call>
std::string ErrorOf(Call call) {
  try {
    call();
  } catch (const std::exception& error) {
    return error.what();
  }
  return "<no exception>";
}

TEST(TextOrientationEstimator, ConfigurationIsCheckedUpToTheNetwork) {
  EXPECT_EQ(ErrorOf([] { CreateTextOrientationEstimator(DataPath("bad_size.json")); }),
            "TextOrientationEstimator: laapl_input_size node must contain 2 positive integers (width, height)");
  EXPECT_EQ(ErrorOf([] { CreateTextOrientationEstimator(DataPath("no_applier.json")); }),
            "[no_applier.json]: no such child: layer_applier");
  // The network itself needs the network applier, which the engine does not
  // have yet: refused with a clear error rather than answered wrongly.
  EXPECT_EQ(ErrorOf([] { CreateTextOrientationEstimator(DataPath("estimator.json")); }),
            "TextOrientationEstimator: no network applier to run \"layer_applier\"");
  EXPECT_NE(ErrorOf([] { CreateTextOrientationEstimator(DataPath("missing.json")); }), "<no exception>");
}

}  // namespace
}  // namespace qz::txtdet
