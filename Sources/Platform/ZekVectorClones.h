#pragma once
// Marks a hot function to be compiled once per processor level (AVX-512, AVX2 with
// FMA, and the baseline x86-64 form) in one binary; the first call picks the best
// form the processor offers through an indirect function. Functions called inside
// it and inlined there are compiled for each level too. Sanitizer builds keep the
// single baseline form: the resolvers run while the loader relocates, before a
// sanitizer's runtime is set up, and instrumented ones crash there.
#if defined(__x86_64__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define ZEK_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define ZEK_VECTOR_CLONES
#endif
