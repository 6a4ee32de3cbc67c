// A report's bytes written by a thread of their own, so that the system's copying of them into the
// file goes on while the log is read.
#pragma once

#include <cstddef>

namespace korven {

struct text_writer;

/// Hands the bytes for the writer's file to the writing thread, in the order given; false when the
/// thread cannot be had: nothing is in flight then, and the caller writes them itself.
bool write_behind(text_writer& writer, const char* bytes, std::size_t length);
/// Waits until every write handed over is done and ends the thread. A write that failed has set its
/// writer's `failed_behind`.
void finish_writes_behind();

}  // namespace korven
