// The area database's file layer on Windows: SQLite's own (AreaDbVfs.h).

#include "areadb/AreaDbVfs.h"

const char* AreaDbVfsName() { return nullptr; }
