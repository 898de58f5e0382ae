#pragma once

namespace zek {

// Room the LZF compressor needs for size bytes in the worst case (incompressible
// data plus the compressor's own margin), computed in 64 bits. A stored packed
// count above it cannot come from a valid block.
long long getLZFPackedBound(long long size);

} // namespace zek
