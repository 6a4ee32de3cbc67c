/*
 * Counts losses in one array, indexed by the position of each kind's bit.
 */
#include "base/losses.h"

#include <bit>

namespace korven {

namespace {

constexpr int loss_kinds = 6;
static_assert(lost_console_line == 1U << (loss_kinds - 1), "a count for every kind of loss");

struct loss_state {
    long counts[loss_kinds];  // by the bit of each kind
};

loss_state losses{};

// Needs exactly one bit set: lost_transfer, 1U << 2, gives 2. A mask of several would count as its
// lowest kind, and 0 would index past the array.
int index_of(loss_kind kind) { return std::countr_zero(static_cast<unsigned>(kind)); }

}  // namespace

void note_loss(loss_kind kind) { ++losses.counts[index_of(kind)]; }

long losses_of(loss_kind kind) { return losses.counts[index_of(kind)]; }

bool lost_any(unsigned kinds) {
    for (int kind = 0; kind < loss_kinds; ++kind) {
        if ((kinds & (1U << kind)) != 0 && losses.counts[kind] > 0) {
            return true;
        }
    }
    return false;
}

void reset_losses() { losses = loss_state{}; }

}  // namespace korven
