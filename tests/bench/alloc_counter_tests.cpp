// The benchmarks' heap counter sees every way code takes memory from the heap: C++ and C
// alike, whichever allocator the process runs on, and only the measuring thread's calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "bench/alloc_counter.hpp"
#include "engine/object_memory.hpp"

namespace {
// Keeps the compiler from pairing an allocation away with its release.
void Escape(void* p) {
    asm volatile("" : : "g"(p) : "memory");
}

struct alignas(64) Wide {
    char bytes[64];
};

TEST(AllocCounter, CountsEveryKindOfHeapCall) {
    struct Case {
        const char* what;
        void (*work)();
        double allocations;
        double frees;
    };
    const Case cases[] = {
        {"new and delete",
         [] {
             auto* p = new int(1);
             Escape(p);
             delete p;
         },
         1, 1},
        {"new[] and delete[]",
         [] {
             auto* p = new char[100];
             Escape(p);
             delete[] p;
         },
         1, 1},
        {"over-aligned new",
         [] {
             auto* p = new Wide;
             Escape(p);
             delete p;
         },
         1, 1},
        {"nothrow new",
         [] {
             auto* p = new (std::nothrow) int(2);
             Escape(p);
             delete p;
         },
         1, 1},
        {"malloc and free",
         [] {
             void* p = std::malloc(24);
             Escape(p);
             std::free(p);
         },
         1, 1},
        {"calloc",
         [] {
             void* p = std::calloc(4, 8);
             Escape(p);
             std::free(p);
         },
         1, 1},
        {"realloc (the old block goes inside it)",
         [] {
             void* p = std::malloc(8);
             Escape(p);
             p = std::realloc(p, 4096);
             Escape(p);
             std::free(p);
         },
         2, 1},
        {"aligned_alloc",
         [] {
             void* p = std::aligned_alloc(64, 128);
             Escape(p);
             std::free(p);
         },
         1, 1},
        {"a vector growing to 4",
         [] {
             std::vector<int> v;
             for (int i = 0; i < 4; ++i) v.push_back(i);
             Escape(v.data());
         },
         3, 3},
        {"a string past the short-string buffer",
         [] {
             std::string s(100, 'x');
             Escape(s.data());
         },
         1, 1},
        {"make_shared",
         [] {
             auto p = std::make_shared<std::string>(50, 'y');
             Escape(p.get());
         },
         2, 2},
        {"the engine's object memory",
         [] {
             void* p = engine::ObjectMemory::Allocate(200);
             Escape(p);
             engine::ObjectMemory::Free(p);
         },
         1, 1},
    };
    engine::ObjectMemory::Separate();  // its heap is made once, on first use
    for (const auto& c : cases) {
        wf::bench::HeapTally tally;
        tally.Measure(c.work);
        EXPECT_EQ(tally.AllocationsPerCall(), c.allocations) << c.what;
        EXPECT_EQ(tally.FreesPerCall(), c.frees) << c.what;
        EXPECT_GT(tally.BytesPerCall(), 0.0) << c.what;
    }
    wf::bench::HeapTally none;
    none.Measure([] {
        int local = 3;
        Escape(&local);
    });
    EXPECT_EQ(none.AllocationsPerCall(), 0.0);
    EXPECT_EQ(none.FreesPerCall(), 0.0);
}

TEST(AllocCounter, CountsOnlyTheMeasuringThread) {
    // A worker's heap traffic stays out of what the main thread measures (starting the thread
    // costs this thread a block or two of its own).
    wf::bench::HeapTally tally;
    tally.Measure([] {
        std::thread worker([] {
            for (int i = 0; i < 1000; ++i) {
                auto* p = new int(i);
                Escape(p);
                delete p;
            }
        });
        worker.join();
    });
    EXPECT_LT(tally.AllocationsPerCall(), 10.0);
}
}  // namespace
