#pragma once
// Pool plumbing shared by the world's grid files.
#include <cstdint>
#include <vector>

#include "world/scene_world.h"

namespace world_pool {

inline bool IsLink(int32_t word) { return word < 0; }
inline int32_t LinkOffset(int32_t word) { return word & 0x7FFFFFFF; }
inline int32_t MakeLink(int32_t offset) { return SceneWorld::kLink | offset; }

// A free stack for `capacity` slots of `slotWords` words: word 0 holds 1 +
// the free count, the next slot to take sits at the top. Slot 0 is taken
// first; the last slot is never handed out.
void InitFreeStack(std::vector<int32_t>& stack, int32_t capacity, int32_t slotWords);
// The offset of a free slot, or -1 when the pool is exhausted (stack unchanged).
int32_t TakeSlot(std::vector<int32_t>& stack);
void ReleaseSlot(std::vector<int32_t>& stack, int32_t offset);

// The slot a link names inside the pool, or null when it does not lie inside.
int32_t* Slot(std::vector<int32_t>& pool, int32_t link, int32_t slotWords);
const int32_t* Slot(const std::vector<int32_t>& pool, int32_t link, int32_t slotWords);

// Lists: word 0 the count, then the entries.
bool ListContains(const int32_t* list, int32_t id);
// Removes one id, moving the later entries down; false when it is not there.
bool ListRemove(int32_t* list, int32_t id);

}  // namespace world_pool
