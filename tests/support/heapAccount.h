#pragma once
// The C library's account of its heap, as a test reads it.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>

// The blocks the C library holds let go of but not yet filed by size: those waiting in its fast
// bins to be merged with their free neighbours, and those merged and waiting to be filed
// ("unsorted" in its account), which its next large request sorts first. The account is written,
// unbuffered, into room of its own: reading it asks nothing of the heap (a request would have the
// heap file them first). Make it before the blocks are let go of.
class HeapAccount {
public:
    HeapAccount() : m_out(fmemopen(m_text, sizeof m_text - 1, "w"))
    {
        if (m_out)
            setvbuf(m_out, nullptr, _IONBF, 0);
    }
    ~HeapAccount()
    {
        if (m_out)
            std::fclose(m_out);
    }
    HeapAccount(const HeapAccount&) = delete;
    HeapAccount& operator=(const HeapAccount&) = delete;

    // -1 when the account could not be read.
    long blocksToFile()
    {
        if (!m_out)
            return -1;
        std::memset(m_text, 0, sizeof m_text);
        std::rewind(m_out);
        const long fast = long(mallinfo2().smblks);
        if (malloc_info(0, m_out) != 0 || !std::strstr(m_text, "<malloc"))
            return -1;
        long unsorted = 0;
        for (const char* at = std::strstr(m_text, "<unsorted "); at; at = std::strstr(at + 1, "<unsorted "))
            if (const char* count = std::strstr(at, "count=\""))
                unsorted += std::strtol(count + 7, nullptr, 10);
        return fast + unsorted;
    }

private:
    static inline char m_text[1 << 20];
    FILE* m_out;
};
#endif
