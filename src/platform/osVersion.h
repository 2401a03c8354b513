#pragma once

// The Windows version the program sees: Windows NT 5.1 (platform id 2). VELLOQUIN_WINVER
// ("platform.major.minor", for example "1.4.10") sets another one; text that is no such
// version makes the query fail (platform id 0).
namespace osVersion {

struct Info {
    int platformId = 0;  // 1 the 95 family, 2 NT
    int major = 0;
    int minor = 0;
};

Info get();

}
