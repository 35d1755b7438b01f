/*
 * Can this host's CPU run 32-bit x86 user code natively?
 *
 * The Windows side of the project is 32-bit (the Inno Setup compiler, the installers it makes,
 * our own Windows programs), and on Linux it runs through wine's 32-bit loader. Some of our
 * machines are x86_64 hosts that cannot execute 32-bit code at all: the 32-bit user code
 * segment is unusable and 32-bit ELF files fail with "Exec format error". There, scripts/setup
 * registers qemu's user-mode emulator for 32-bit programs. Nothing in /proc or uname reliably
 * tells the two kinds apart, so we simply try both things wine32 needs:
 *
 *   1. switch the CPU to the 32-bit user code segment (selector 0x23), run a few
 *      instructions there and come back through the 64-bit segment (0x33);
 *   2. execute a minimal static 32-bit ELF program and read its exit status.
 *
 * Exit status 0 means yes; anything else (including a fault caught below) means no. Step 1
 * cannot be emulated, so the answer stays "no" on such hosts after the emulator is registered.
 */
#define _GNU_SOURCE
#include <stdio.h>

#if defined(__x86_64__) && defined(__linux__)

#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

enum { UserCode32 = 0x23, UserCode64 = 0x33, Answer = 42 };

/* A fault inside the segment switch arrives here; the alternate stack keeps the handler
   independent of whatever state the stack pointer was left in. */
static void onFault(int sig) {
    static const char msg[] = "32-bit code segment: faulted\n";
    (void)sig;
    if (write(STDOUT_FILENO, msg, sizeof msg - 1) < 0) {
        /* nothing left to report to */
    }
    _exit(3);
}

static int installFaultHandlers(void) {
    static char altStack[64 * 1024];
    stack_t ss;
    memset(&ss, 0, sizeof ss);
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    if (sigaltstack(&ss, NULL) != 0)
        return -1;

    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = onFault;
    sa.sa_flags = SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    const int signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGTRAP};
    for (size_t i = 0; i < sizeof signals / sizeof signals[0]; ++i) {
        if (sigaction(signals[i], &sa, NULL) != 0)
            return -1;
    }
    return 0;
}

/* Returns the value the 32-bit code left in eax, or -1 if the page could not be set up. */
static int runCodeSegmentSwitch(void) {
    /* 32-bit code must sit below 4 GiB, where a 32-bit instruction pointer can reach it. */
    unsigned char *page =
        mmap(NULL, 4096, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
    if (page == MAP_FAILED)
        return -1;
    const uint32_t base = (uint32_t)(uintptr_t)page;

    /* At base (32-bit mode): mov eax, 42 ; ljmp 0x33:base+64 */
    unsigned char *c = page;
    *c++ = 0xB8;
    const uint32_t answer = Answer;
    memcpy(c, &answer, 4);
    c += 4;
    *c++ = 0xEA;
    const uint32_t back64 = base + 64;
    memcpy(c, &back64, 4);
    c += 4;
    *c++ = UserCode64;
    *c++ = 0;

    /* At base+64 (64-bit mode again): movabs rcx, <return address> ; jmp rcx.
       The return address is patched in by the assembly below. */
    c = page + 64;
    *c++ = 0x48;
    *c++ = 0xB9;
    unsigned char *returnSlot = c;
    c += 8;
    *c++ = 0xFF;
    *c++ = 0xE1;

    int result = 0;
    /* The red zone below rsp may hold the compiler's data: step over it before pushing the
       far-return frame (selector, then entry point) and restore rsp afterwards. */
    __asm__ volatile("sub $128, %%rsp\n\t"
                     "lea 1f(%%rip), %%rcx\n\t"
                     "mov %%rcx, (%[slot])\n\t"
                     "pushq %[cs32]\n\t"
                     "pushq %[entry]\n\t"
                     "lretq\n"
                     "1:\n\t"
                     "add $128, %%rsp\n\t"
                     : "=a"(result)
                     : [slot] "r"(returnSlot), [entry] "r"((uint64_t)base), [cs32] "i"(UserCode32)
                     : "rcx", "memory", "cc");
    munmap(page, 4096);
    return result;
}

/* A complete static i386 ELF program: _exit(42) through int 0x80. */
/* clang-format off */
static const unsigned char tinyElf32[] = {
    /* ELF header */
    0x7F, 'E', 'L', 'F', 1 /* 32-bit */, 1 /* little endian */, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    2, 0,                   /* e_type: executable */
    3, 0,                   /* e_machine: i386 */
    1, 0, 0, 0,             /* e_version */
    0x54, 0x80, 0x04, 0x08, /* e_entry: 0x08048054, right after the headers */
    0x34, 0, 0, 0,          /* e_phoff: 52 */
    0, 0, 0, 0,             /* e_shoff */
    0, 0, 0, 0,             /* e_flags */
    0x34, 0,                /* e_ehsize */
    0x20, 0,                /* e_phentsize */
    1, 0,                   /* e_phnum */
    0, 0, 0, 0, 0, 0,       /* no sections */
    /* program header: one read+execute PT_LOAD of the whole file */
    1, 0, 0, 0,             /* p_type */
    0, 0, 0, 0,             /* p_offset */
    0x00, 0x80, 0x04, 0x08, /* p_vaddr */
    0x00, 0x80, 0x04, 0x08, /* p_paddr */
    0x60, 0, 0, 0,          /* p_filesz: 96 */
    0x60, 0, 0, 0,          /* p_memsz */
    5, 0, 0, 0,             /* p_flags: R+X */
    0x00, 0x10, 0, 0,       /* p_align */
    /* code */
    0xBB, Answer, 0, 0, 0,  /* mov ebx, 42 */
    0xB8, 1, 0, 0, 0,       /* mov eax, 1 (exit) */
    0xCD, 0x80,             /* int 0x80 */
};
/* clang-format on */

/* Returns the 32-bit program's exit status, or -1 if it did not run to a normal exit. */
static int runElf32(void) {
    /* An anonymous memory file, so a noexec /tmp cannot make the answer wrong. */
    const int fd = (int)syscall(SYS_memfd_create, "ia32-probe", 0);
    if (fd < 0)
        return -1;
    if (write(fd, tinyElf32, sizeof tinyElf32) != (ssize_t)sizeof tinyElf32) {
        close(fd);
        return -1;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        close(fd);
        return -1;
    }
    if (pid == 0) {
        char *const argv[] = {"ia32-probe", NULL};
        char *const envp[] = {NULL};
        fexecve(fd, argv, envp);
        _exit(127);
    }
    close(fd);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

int main(void) {
    if (installFaultHandlers() != 0) {
        puts("ia32: no (cannot install fault handlers)");
        return 2;
    }
    alarm(20); /* a wedged probe must not stall the set-up */

    const int segment = runCodeSegmentSwitch();
    printf("32-bit code segment: returned %d\n", segment);
    fflush(stdout);
    if (segment != Answer) {
        puts("ia32: no");
        return 1;
    }

    const int elf = runElf32();
    printf("32-bit ELF program: exit status %d\n", elf);
    if (elf != Answer) {
        puts("ia32: no");
        return 1;
    }
    puts("ia32: yes");
    return 0;
}

#else

int main(void) {
    puts("ia32: no (not an x86_64 Linux host)");
    return 1;
}

#endif
