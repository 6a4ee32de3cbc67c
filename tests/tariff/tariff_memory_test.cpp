// The tariff reader takes every byte of memory through the allocation seam, and a line of any length
// costs it nothing more than a short one.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "base/memory.h"
#include "tariff/tariff.h"

namespace {

// Counts the allocations made past the seam, with new, while a test asks for it.
bool counting_new = false;
long news_counted = 0;

void* allocate_counted(std::size_t size) {
    if (counting_new) {
        ++news_counted;
    }
    if (void* block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return allocate_counted(size); }
void* operator new[](std::size_t size) { return allocate_counted(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t /*size*/) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t /*size*/) noexcept { std::free(block); }

namespace korven {
namespace {

class TariffMemory : public testing::Test {
protected:
    void SetUp() override {
        path = std::filesystem::temp_directory_path() / ("korven-tariff-memory-" + std::to_string(getpid()));
        // A line of several megabytes among ordinary rows.
        std::ofstream(path, std::ios::binary) << "1- 01:00-02:00 1 2 3 4\n"
                                              << "2- 01:00-02:00 1 2 3 4 " << std::string(8 << 20, '7') << "\n"
                                              << "3- 01:00-02:00 1 2 3 4\n";
        reset_tariff_state();
    }
    void TearDown() override {
        counting_new = false;
        reset_memory_state();
        reset_tariff_state();
        std::filesystem::remove(path);
    }

    std::filesystem::path path;
};

TEST_F(TariffMemory, NothingButTheSeamAllocates) {
    counting_new = true;
    load_tariffs(path.c_str());
    counting_new = false;
    EXPECT_EQ(0, news_counted);
    int rows = 0;
    for (const tariff_entry* row = tariffs.tariff_list; row != nullptr; row = row->next) {
        ++rows;
    }
    EXPECT_EQ(3, rows);
}

TEST_F(TariffMemory, EveryAllocationOfTheSeamFailing) {
    fail_allocation(1, failure_mode::from_then_on);
    counting_new = true;
    EXPECT_NO_THROW(load_tariffs(path.c_str()));
    counting_new = false;
    EXPECT_EQ(nullptr, tariffs.tariff_list);
    EXPECT_EQ(3, allocations_failed());  // one row asked for, and refused, per data line
    EXPECT_EQ(0, news_counted);
    // The next load, with memory back, reads every row.
    reset_memory_state();
    load_tariffs(path.c_str());
    EXPECT_NE(nullptr, tariffs.tariff_list);
}

}  // namespace
}  // namespace korven
