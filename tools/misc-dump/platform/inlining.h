// Inlining hints for misc-dump's decoding loop, where a call per stored value
// or a message built inline costs more than the work around it (the
// DumpProcess/text row). GCC and clang take them; another compiler decides
// for itself, since an attribute of a foreign namespace is a warning there
// (MSVC's C5030), which the build turns into an error.

#ifndef MISC_TOOLS_MISC_DUMP_PLATFORM_INLINING_H_
#define MISC_TOOLS_MISC_DUMP_PLATFORM_INLINING_H_

#if defined(__GNUC__)
#define MISC_DUMP_ALWAYS_INLINE [[gnu::always_inline]]
#define MISC_DUMP_NOINLINE [[gnu::noinline]]
#else
#define MISC_DUMP_ALWAYS_INLINE
#define MISC_DUMP_NOINLINE
#endif

#endif  // MISC_TOOLS_MISC_DUMP_PLATFORM_INLINING_H_
