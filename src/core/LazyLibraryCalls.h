#pragma once

// Shared libraries bound at their first call instead of at exec time. Each
// function of a group is a hidden trampoline that jumps through its slot. A
// slot starts at the function's lazy entry, which keeps the arguments
// (integer and vector registers, and %rax for variadic calls), calls the
// group's loader `murmur_<group>_load_libraries` (which must fill every
// slot, once, from any thread), and jumps through the slot again. The stack
// stays 16-byte aligned at the call: 8 (return address) + 7 pushes + 128.
//
// A group lists its functions in an X-macro and, in one .cpp file, expands
// MURMUR_LAZY_TRAMPOLINE and MURMUR_LAZY_SLOT_DECLARATION over it, then
// defines its loader with loadLazyLibraries. A function missing from the list
// fails the link with an undefined reference.

#include <span>

// Written for x86-64; elsewhere a group links its libraries directly.
#if defined(__x86_64__)
#define MURMUR_LAZY_TRAMPOLINE(group, name)                                                                         \
    asm(".pushsection .data.rel.local,\"aw\",@progbits\n"                                                          \
        ".p2align 3\n"                                                                                             \
        ".globl murmur_" #group "_slot_" #name "\n"                                                                \
        ".hidden murmur_" #group "_slot_" #name "\n"                                                               \
        "murmur_" #group "_slot_" #name ":\n"                                                                      \
        "  .quad murmur_" #group "_lazy_" #name "\n"                                                               \
        ".popsection\n"                                                                                            \
        ".pushsection .text\n"                                                                                     \
        ".globl " #name "\n"                                                                                       \
        ".hidden " #name "\n"                                                                                      \
        ".type " #name ",@function\n"                                                                              \
        ".p2align 4\n" #name ":\n"                                                                                 \
        "  jmp *murmur_" #group "_slot_" #name "(%rip)\n"                                                          \
        ".size " #name ",.-" #name "\n"                                                                            \
        ".type murmur_" #group "_lazy_" #name ",@function\n"                                                       \
        "murmur_" #group "_lazy_" #name ":\n"                                                                      \
        "  push %rdi\n  push %rsi\n  push %rdx\n  push %rcx\n  push %r8\n  push %r9\n  push %rax\n"                \
        "  sub $128,%rsp\n"                                                                                        \
        "  movdqu %xmm0,0(%rsp)\n  movdqu %xmm1,16(%rsp)\n  movdqu %xmm2,32(%rsp)\n  movdqu %xmm3,48(%rsp)\n"     \
        "  movdqu %xmm4,64(%rsp)\n  movdqu %xmm5,80(%rsp)\n  movdqu %xmm6,96(%rsp)\n  movdqu %xmm7,112(%rsp)\n"   \
        "  call murmur_" #group "_load_libraries\n"                                                                \
        "  movdqu 0(%rsp),%xmm0\n  movdqu 16(%rsp),%xmm1\n  movdqu 32(%rsp),%xmm2\n  movdqu 48(%rsp),%xmm3\n"     \
        "  movdqu 64(%rsp),%xmm4\n  movdqu 80(%rsp),%xmm5\n  movdqu 96(%rsp),%xmm6\n  movdqu 112(%rsp),%xmm7\n"   \
        "  add $128,%rsp\n"                                                                                        \
        "  pop %rax\n  pop %r9\n  pop %r8\n  pop %rcx\n  pop %rdx\n  pop %rsi\n  pop %rdi\n"                        \
        "  jmp *murmur_" #group "_slot_" #name "(%rip)\n"                                                          \
        ".size murmur_" #group "_lazy_" #name ",.-murmur_" #group "_lazy_" #name "\n"                              \
        ".popsection\n");
#endif

#define MURMUR_LAZY_SLOT_DECLARATION(group, name) \
    extern "C" __attribute__((visibility("hidden"))) void* murmur_##group##_slot_##name;

#define MURMUR_LAZY_SLOT_ENTRY(group, name) LazyLibrarySlot{#name, &murmur_##group##_slot_##name},

struct LazyLibrarySlot {
    const char* name;
    void** slot;
};

// Opens `libraries` in order (each with its own needs, none of their symbols
// made global) and fills every slot with its function, looked up in each
// library until found. A library or function that cannot be had ends the
// process with a line naming `group` on standard error, as a missing library
// ended it at exec time: nothing can run the call that asked for it.
void loadLazyLibraries(const char* group, std::span<const char* const> libraries,
                       std::span<const LazyLibrarySlot> slots);
