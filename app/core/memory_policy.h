#pragma once

namespace vexa {

// Makes the allocator hand freed memory back to the system soon. A large
// catalogue is read and indexed on several threads, and glibc's adaptive
// thresholds would keep each thread's freed heap resident for the rest of
// the run. Call once, early; a no-op where another allocator is in use.
void applyMemoryPolicy();

} // namespace vexa
