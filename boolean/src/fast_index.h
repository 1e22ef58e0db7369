// The set-up of the fast operation: both objects read (or taken from the
// cache) and what it builds over them, B's tree and ring mesh and A's far
// regions.
#pragma once

#include "context.h"
#include "far_regions.h"
#include "loaded_mesh.h"
#include "operation.h"
#include "patch_tree.h"
#include "ring_mesh.h"

#include <memory>

namespace boolean {

// Adds the time since the last mark to one phase, in milliseconds.
class PhaseClock {
   public:
    PhaseClock();
    void Charge(double* phase);

   private:
    double mark_;
};

// The inputs of the pieces: both meshes and the workspace built over them,
// which goes back to the context when this is destroyed.
class FastIndex {
   public:
    explicit FastIndex(BooleanContext& context);
    FastIndex(const FastIndex&) = delete;
    FastIndex& operator=(const FastIndex&) = delete;
    ~FastIndex();

    // Reads what the context does not hold current, and builds the
    // workspace, on two more threads when `threads` > 1 (the engine is read
    // on this thread only). False, with the operation to fail at A's first
    // patch, when an object cannot be read or a step runs out of memory.
    bool Build(const BooleanArgs& args, unsigned threads, PhaseClock& clock, FastPhases& spent);

    const Mesh& MeshA() const { return *meshA_; }
    const Mesh& MeshB() const { return *meshB_; }
    const PatchTree& Tree() const { return workspace_->tree; }
    const RingMesh& Ring() const { return workspace_->ring; }
    FarRegions& Far() { return workspace_->far; }

   private:
    BooleanContext& context_;
    std::unique_ptr<Workspace> workspace_;
    std::shared_ptr<const Mesh> meshA_, meshB_;
};

}  // namespace boolean
