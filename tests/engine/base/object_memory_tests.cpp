// The object memory, as the shipped executables run it: linked with the process allocator of
// engine/alloc (mimalloc where the machine has it, else the system's).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "engine/object_memory.hpp"

namespace {

TEST(ObjectMemory, HasAHeapOfItsOwnExactlyWhenTheProcessRunsOnMimalloc) {
#if WF_WITH_MIMALLOC
    EXPECT_TRUE(engine::ObjectMemory::Separate());
#else
    EXPECT_FALSE(engine::ObjectMemory::Separate());
#endif
}

TEST(ObjectMemory, BlocksFollowCreationOrderWhateverHolesTheGlobalHeapHas) {
    if (!engine::ObjectMemory::Separate()) GTEST_SKIP() << "no heap of its own in this build";
    // A load's temporaries: blocks of the objects' size freed in no particular order, which a
    // general heap hands out again, last freed first.
    constexpr std::size_t kSize = 200;
    std::vector<void*> temporaries(256);
    for (void*& p : temporaries) p = std::malloc(kSize);
    std::shuffle(temporaries.begin(), temporaries.end(), std::mt19937(7));
    for (void* p : temporaries) std::free(p);
    std::vector<void*> objects(256);
    for (void*& p : objects) p = engine::ObjectMemory::Allocate(kSize);
    EXPECT_TRUE(std::is_sorted(objects.begin(), objects.end(), [](void* a, void* b) {
        return reinterpret_cast<std::uintptr_t>(a) < reinterpret_cast<std::uintptr_t>(b);
    }));
    for (void* p : objects) engine::ObjectMemory::Free(p);
}

TEST(ObjectMemory, AlignedBlocksAndBlocksOfOtherThreads) {
    struct Case {
        std::size_t size, align;
    };
    for (const Case c : {Case{24, 0}, Case{744, 16}, Case{96, 64}, Case{4096, 256}}) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes aligned to " << c.align);
        void* here = engine::ObjectMemory::Allocate(c.size, c.align);
        void* there = nullptr;
        std::thread([&] { there = engine::ObjectMemory::Allocate(c.size, c.align); }).join();
        for (void* p : {here, there}) {
            if (c.align) {
                EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % c.align, 0u);
            }
            static_cast<unsigned char*>(p)[c.size - 1] = 1;  // the whole block is usable
        }
        // Each is given back on the other thread than the one that took it.
        std::thread([&] { engine::ObjectMemory::Free(here, c.align); }).join();
        engine::ObjectMemory::Free(there, c.align);
    }
    engine::ObjectMemory::Free(nullptr);
}

}  // namespace
