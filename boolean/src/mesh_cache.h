// The objects one caller of the fast operation read lately, with their
// neighbour links.
#pragma once

#include "loaded_mesh.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace boolean {

// A union or intersection is two calls, A by B and then B by A: the second
// finds both objects here instead of reading and linking them again. An
// entry serves one later call, and only while the engine answers the
// revision it was read at; the two most recent are kept. So no more than a
// pair of objects stays in memory, and only between the calls of a pair.
class MeshCache {
   public:
    // The object's linked mesh when the entry is current (the entry goes),
    // else null.
    std::shared_ptr<const Mesh> Take(std::uint32_t object);
    // Keeps a mesh read (and linked) at `revision`, dropping the oldest entry.
    void Keep(std::uint32_t object, std::uint64_t revision, std::shared_ptr<const Mesh> mesh);
    // Drops every entry (the benchmark times each operation from cold).
    void Clear();
    // Whether an entry waits for a later call.
    bool Holding();
    // Whether a current entry for the object waits.
    bool Holds(std::uint32_t object);

   private:
    struct Entry {
        std::uint32_t object;
        std::uint64_t revision;
        std::shared_ptr<const Mesh> mesh;
    };
    std::mutex lock_;
    std::vector<Entry> entries_;  // oldest first
};

}  // namespace boolean
