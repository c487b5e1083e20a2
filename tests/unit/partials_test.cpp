// New files made without a name: what is on disk at each step, the budget
// of them, and a target that appears before the commit.
#include "platform/partials.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/partials_slots.h"
#include "platform/unnamed_files.h"

namespace {

namespace fs = std::filesystem;

class UnnamedFiles : public testing::Test {
 protected:
  void SetUp() override {
    if (unnamed_file_budget() == 0) GTEST_SKIP() << "no unnamed files on this system";
    folder_ = fs::temp_directory_path() / ("tilemaps-partials-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    partials_ = std::make_unique<PartialFiles>();
  }
  void TearDown() override {
    if (!folder_.empty()) fs::remove_all(folder_);
  }

  std::string at(const std::string& name) const { return (folder_ / name).string(); }

  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      found.push_back(entry.path().filename().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  std::string text_of(const std::string& name) const {
    std::ifstream in(at(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Creates the file of `name` (not there yet) and writes `text` into it.
  int make(const std::string& name, const std::string& text) {
    int slot = -1;
    std::string reason;
    const int descriptor = create_partial(partials_.get(), at(name), true, true, &slot, &reason);
    EXPECT_GE(descriptor, 0) << reason;
    EXPECT_TRUE(
        write_exactly(descriptor, reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    EXPECT_TRUE(close_output(partials_.get(), slot, descriptor));
    return slot;
  }

  void commit(int slot) {
    std::string reason;
    int failed = -1;
    EXPECT_TRUE(commit_partial_set(partials_.get(), &slot, 1, &reason, &failed, false)) << reason;
  }

  fs::path folder_;
  std::unique_ptr<PartialFiles> partials_;
};

TEST_F(UnnamedFiles, TakeNoNameUntilCommittedAndThenOnlyTheirOwn) {
  partials_->unnamed_most = 1;
  const int first = make("a.bmp", "first");
  // The budget is spent: the second gets its partial name.
  const int second = make("b.bmp", "second");
  EXPECT_EQ(names(), std::vector<std::string>{"b.bmp.partial"});
  EXPECT_EQ(partials_->unnamed_open, 1u);
  commit(first);
  commit(second);
  EXPECT_EQ(names(), (std::vector<std::string>{"a.bmp", "b.bmp"}));
  EXPECT_EQ(text_of("a.bmp"), "first");
  EXPECT_EQ(text_of("b.bmp"), "second");
  EXPECT_EQ(partials_->unnamed_open, 0u);
  // The budget is given back at the commit.
  const int third = make("c.bmp", "third");
  EXPECT_EQ(names(), (std::vector<std::string>{"a.bmp", "b.bmp"}));
  discard_partial(partials_.get(), third);
  EXPECT_EQ(names(), (std::vector<std::string>{"a.bmp", "b.bmp"}));
  EXPECT_EQ(partials_->unnamed_open, 0u);
}

TEST_F(UnnamedFiles, ATargetThatAppearsMeanwhileIsReplacedWhole) {
  partials_->unnamed_most = 4;
  const int first = make("a.bmp", "first");
  const int second = make("a.bmp", "second");
  EXPECT_EQ(names(), std::vector<std::string>{});
  // Two files of one target, as two map paths linked to one file: the
  // later commit replaces the earlier, through a partial name of its own.
  commit(first);
  { std::ofstream(at("a.bmp.partial")) << "in flight elsewhere"; }
  commit(second);
  EXPECT_EQ(text_of("a.bmp"), "second");
  EXPECT_EQ(names(), (std::vector<std::string>{"a.bmp", "a.bmp.partial"}));
  EXPECT_EQ(text_of("a.bmp.partial"), "in flight elsewhere");
  EXPECT_EQ(partials_->unnamed_open, 0u);
  EXPECT_EQ(partials_->files.size(), 2u);
  for (const PartialFile& file : partials_->files) EXPECT_FALSE(file.in_use);
}

TEST_F(UnnamedFiles, ARunThatFailsLeavesNoneOfThem) {
  partials_->unnamed_most = 2;
  make("a.bmp", "first");
  make("b.bmp", "second");
  make("c.bmp", "third");
  EXPECT_EQ(names(), std::vector<std::string>{"c.bmp.partial"});
  discard_all_partials(partials_.get());
  EXPECT_EQ(names(), std::vector<std::string>{});
  EXPECT_EQ(partials_->unnamed_open, 0u);
}

// A set that cannot be moved whole is undone, and every slot it took is
// free again: a run that keeps going past many such sets takes no more.
TEST(PartialSets, ASetUndoneFreesEverySlotItTook) {
  const fs::path folder = fs::temp_directory_path() / ("tilemaps-sets-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder / "d");
  std::ofstream((folder / "d" / "inside").string()) << "x";
  std::ofstream((folder / "a.bmp").string()) << "old";
  auto partials = std::make_unique<PartialFiles>();
  // a.bmp is moved, then d, a folder that holds a file, cannot be replaced.
  int slots[2] = {-1, -1};
  std::string reason;
  for (int i = 0; i < 2; ++i) {
    const std::string target = (folder / (i == 0 ? "a.bmp" : "d")).string();
    const int descriptor = create_partial(partials.get(), target, false, false, &slots[i], &reason);
    ASSERT_GE(descriptor, 0) << reason;
    ASSERT_TRUE(write_exactly(descriptor, reinterpret_cast<const std::uint8_t*>("new"), 3));
    ASSERT_TRUE(close_output(partials.get(), slots[i], descriptor));
  }
  int failed = -1;
  EXPECT_FALSE(commit_partial_set(partials.get(), slots, 2, &reason, &failed, false));
  EXPECT_EQ(failed, 1);
  std::ifstream in((folder / "a.bmp").string());
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
  for (const PartialFile& file : partials->files) EXPECT_FALSE(file.in_use) << file.target;
  for (int slot = 0; slot < plain_slot_count; ++slot) {
    EXPECT_FALSE(partials->plain.in_use[slot].load()) << slot;
  }
  fs::remove_all(folder);
}

// The table a signal handler reads where no thread takes the signals: a
// slot's name there is whole, and a freed slot is not in use. A shorter
// name after a longer one in the same slot must not keep the longer one's
// tail.
TEST(PlainPartials, ASlotsNameInTheHandlersTableIsItsOwnWhole) {
  auto partials = std::make_unique<PartialFiles>();
  const int first = take_slot(partials.get(), "ThermalMaps/0000.bmp");
  ASSERT_EQ(first, 0);
  EXPECT_TRUE(partials->plain.in_use[0].load());
  EXPECT_STREQ(partials->plain.path[0], "ThermalMaps/0000.bmp.partial");
  free_slot(partials.get(), first);
  EXPECT_FALSE(partials->plain.in_use[0].load());
  ASSERT_EQ(take_slot(partials.get(), "c.csv"), 0);
  EXPECT_STREQ(partials->plain.path[0], "c.csv.partial");
  EXPECT_TRUE(partials->plain.in_use[0].load());
  // Past the table, the slot is left to the locked list alone.
  for (int slot = 1; slot <= plain_slot_count; ++slot) {
    ASSERT_EQ(take_slot(partials.get(), "m" + std::to_string(slot)), slot);
  }
  free_slot(partials.get(), plain_slot_count);
  for (int slot = 0; slot < plain_slot_count; ++slot) {
    EXPECT_TRUE(partials->plain.in_use[slot].load()) << slot;
  }
}

}  // namespace
